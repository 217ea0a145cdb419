// The command line and the output folder, POSIX side: the arguments as they
// came, a path cut into its folder and its name, and the output folder made
// and entered.
#include "platform/os.h"
#include "platform/posix/side.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

std::vector<std::string> cmd_args(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

void os_split_path(const std::string& path, std::string* folder, std::string* last)
{
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {  // "", or nothing but slashes
        *folder = path;
        last->clear();
        return;
    }
    size_t cut = path.rfind('/', end);
    if (cut == std::string::npos) {
        *folder = ".";
        *last = path.substr(0, end + 1);
        return;
    }
    *last = path.substr(cut + 1, end - cut);
    size_t keep = path.find_last_not_of('/', cut);
    *folder = keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

bool os_enter_folder(const std::string& dir, std::string* why)
{
    // Each parent in turn, from the top: a part that is there already is
    // fine as long as it is a folder.  The parts made here are noted, so
    // that a run which writes nothing takes them away again.
    const std::string from = current_folder() + "/";
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0777) == 0) {
            note_made_folder(part[0] == '/' ? part : from + part);
        } else if (!part.empty() && errno != EEXIST) {
            *why = std::strerror(errno);
            return false;
        }
        if (at == std::string::npos) {
            break;
        }
    }
    if (chdir(dir.c_str()) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

std::string current_folder()
{
    for (size_t size = 256; size <= (size_t{1} << 20); size *= 2) {
        std::vector<char> buf(size);
        if (getcwd(buf.data(), size)) {
            return buf.data();
        }
        if (errno != ERANGE) {
            break;
        }
    }
    return "";
}
