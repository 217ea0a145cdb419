#include "util/tell.h"

#include "platform/platform.h"

std::string shown(const std::string& bytes)
{
    std::string out = data_utf8(bytes);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return out;
}

void tell(const std::string& line)
{
    con_flush();
    con_error(("orum-voice: " + line + "\n").c_str());
}
