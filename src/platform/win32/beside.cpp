// The files that a CUE sheet or a rip's descriptor names, found as Windows
// wrote their names: a path is followed from the sheet's folder, and a name
// that is not UTF-8 is read as Shift_JIS (code page 932), as a Japanese
// Windows wrote it.  The file system ignores the case of letters itself.
#include "platform/os.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring joined(std::wstring path, const std::vector<std::string>& parts, UINT code_page)
{
    for (const std::string& part : parts) {
        path += L"\\" + to_wide(part, code_page);
    }
    return path;
}

}  // namespace

std::string os_file_beside(const std::string& beside, const std::string& name)
{
    size_t slash = beside.find_last_of("\\/:");
    std::string folder = slash == std::string::npos ? std::string(".") : beside.substr(0, slash);
    if (slash != std::string::npos && beside[slash] == ':') {
        folder = beside.substr(0, slash + 1) + ".";  // "D:game.cue": the current folder of D:
    }
    const UINT code_page = is_utf8(name) ? CP_UTF8 : 932;
    const std::vector<std::vector<std::string>> tries = beside_tries(name_parts(name));
    const std::wstring wide_folder = to_wide(folder, CP_UTF8);
    std::string path;
    for (const std::vector<std::string>& parts : tries) {
        const std::wstring wide = joined(wide_folder, parts, code_page);
        if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES &&
            from_wide(wide.c_str(), CP_UTF8, &path)) {
            return path;
        }
    }
    if (tries.empty() ||
        !from_wide(joined(wide_folder, tries.front(), code_page).c_str(), CP_UTF8, &path)) {
        return folder + "\\" + name;
    }
    return path;
}
