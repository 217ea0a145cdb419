// The output folder: made with its parents when missing, then entered.
#include <string>

#include "disc/messages.h"
#include "platform/os.h"
#include "platform/platform.h"

bool out_folder_enter(const char* dir, std::string* why)
{
    if (!*dir) {
        *why = reason_of(msg::platform_no_out_folder);
        return false;
    }
    return os_enter_folder(dir, why);
}
