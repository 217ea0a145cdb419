// The command line and the output folder, web side: the arguments as the
// worker gave them, no drive of the system's own, and an output folder that
// is only a name: every WAV file goes to the page under its path.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/web/side.h"

#include <string>
#include <vector>

namespace {

// The output folder named so far.
std::string& out_folder()
{
    static std::string folder = "/";
    return folder;
}

}  // namespace

std::vector<std::string> cmd_args(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

bool os_is_drive(const std::string&, char*)
{
    return false;  // the page has no drives
}

bool os_enter_folder(const std::string& dir, std::string* why)
{
    const std::string path = web_normal(dir.empty() || dir[0] == '/' ? dir
                                                                     : out_folder() + "/" + dir);
    if (web_kind_of(path) == web_kind::file) {
        *why = reason_of(msg::web_file_not_folder);
        return false;
    }
    out_folder() = path;
    return true;
}

std::string current_folder()
{
    return out_folder();
}

void os_split_path(const std::string& path, std::string* folder, std::string* last)
{
    const std::string full = web_normal(path);  // "/", or "/a/b" without a '/' at its end
    const size_t cut = full.rfind('/');
    *last = full.substr(cut + 1);
    *folder = cut == 0 ? "/" : full.substr(0, cut);
}
