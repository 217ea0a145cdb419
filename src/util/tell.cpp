#include "util/tell.h"

#include "disc/disc.h"
#include "platform/platform.h"

namespace {

bool g_hint_told = false;

}  // namespace

std::string shown(const std::string& bytes)
{
    return shown_name(data_utf8(bytes));
}

void tell(const std::string& line)
{
    con_flush();
    con_error(("orum-voice: " + line + "\n").c_str());
}

void tell_hint(const std::string& line)
{
    if (!g_hint_told) {
        g_hint_told = true;
        tell(line);
    }
}

bool hint_told()
{
    return g_hint_told;
}

void hints_forget()
{
    g_hint_told = false;
}
