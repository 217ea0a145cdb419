// The command line and the output folder, Windows side: the arguments from
// the Unicode command line, a path cut into its folder and its name, and the
// output folder made and entered.
#include "platform/os.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

std::vector<std::string> cmd_args(int argc, char** argv)
{
    std::vector<std::string> args;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) {  // the C runtime's own, in the ANSI code page
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    }
    for (int i = 1; i < n; ++i) {
        std::string arg;
        if (!from_wide(wide[i], CP_UTF8, &arg)) {
            arg.clear();  // names nothing, and is refused as such
        }
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
}

void os_split_path(const std::string& path, std::string* folder, std::string* last)
{
    size_t end = path.find_last_not_of("\\/");
    if (end == std::string::npos) {  // "", or nothing but separators
        *folder = path;
        last->clear();
        return;
    }
    size_t cut = path.find_last_of("\\/:", end);
    *last = path.substr(cut == std::string::npos ? 0 : cut + 1,
                        end - (cut == std::string::npos ? 0 : cut + 1) + 1);
    if (cut == std::string::npos) {
        *folder = ".";
    } else if (path[cut] == ':') {
        *folder = path.substr(0, cut + 1) + ".";  // "D:NAME": the current folder of D:
    } else {
        size_t keep = path.find_last_not_of("\\/", cut);
        bool root = keep == std::string::npos || path[keep] == ':';
        *folder = path.substr(0, root ? cut + 1 : keep + 1);
    }
}

namespace {

// `path` made absolute, as the current folder now is.
std::wstring full_path_w(const std::wstring& path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    DWORD got = size ? GetFullPathNameW(path.c_str(), size, &full[0], nullptr) : 0;
    if (got == 0 || got >= size) {
        return path;
    }
    full.resize(got);
    return full;
}

// Makes `dir` after the parents that it lacks, from the nearest one that
// is there ("C:\", a share "\\host\share", the current folder) down.
bool make_folders(const std::wstring& dir)
{
    if (dir.empty() || is_folder_w(dir)) {
        return true;
    }
    size_t cut = dir.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && !make_folders(dir.substr(0, cut))) {
        return false;
    }
    if (!CreateDirectoryW(dir.c_str(), nullptr)) {
        return GetLastError() == ERROR_ALREADY_EXISTS;
    }
    note_made_folder(full_path_w(dir));
    return true;
}

}  // namespace

bool os_enter_folder(const std::string& dir, std::string* why)
{
    std::wstring wide = to_wide(dir, CP_UTF8);
    if (!make_folders(wide) || !SetCurrentDirectoryW(wide.c_str())) {
        *why = system_reason(GetLastError());
        return false;
    }
    return true;
}

std::string current_folder()
{
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring wide(size, L'\0');
    std::string utf8;
    if (size == 0 || GetCurrentDirectoryW(size, &wide[0]) != size - 1 ||
        !from_wide(wide.c_str(), CP_UTF8, &utf8)) {
        return "";
    }
    return utf8;
}
