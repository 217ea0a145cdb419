// The output folder: made with its parents when missing, then entered.
#include <string>

#include "platform/os.h"
#include "platform/platform.h"

bool out_folder_enter(const char* dir, std::string* why)
{
    if (!*dir) {
        *why = "no folder named";
        return false;
    }
    return os_enter_folder(dir, why);
}
