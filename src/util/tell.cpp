#include "util/tell.h"

#include "disc/disc.h"
#include "platform/platform.h"

std::string shown(const std::string& bytes)
{
    return shown_name(data_utf8(bytes));
}

void tell(const std::string& line)
{
    con_flush();
    con_error(("orum-voice: " + line + "\n").c_str());
}
