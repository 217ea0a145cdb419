// The Windows directory search: a drive through FindFirstFileA, the disc
// folder through the wide functions with its names in the ANSI code page;
// and which names of an image the search can list.
//
// Paths go to the ANSI functions as the tool builds them ("d:\*.PCM",
// "d:\A.PCM", "A.WAV"): the system itself knows the drive letters and reads
// the names in the ANSI code page, so a backslash byte that is the second
// byte of a Shift_JIS character stays part of the name.  A disc folder named
// on the command line comes as UTF-8 from the Unicode command line and is
// searched and read through the wide functions, the names under it turned
// from and into the ANSI code page.
#include "platform/os.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

struct os_search {
    HANDLE handle;
    bool wide;  // a search of the disc folder, through the wide functions
};

namespace {

bool is_dot_entry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The search's own record as a find_entry.  A folder counts 0 bytes.
void to_entry(const WIN32_FIND_DATAA& data, find_entry* out)
{
    static_assert(sizeof out->name >= sizeof data.cFileName, "a found name must fit");
    std::memcpy(out->name, data.cFileName, sizeof data.cFileName);
    out->name[sizeof out->name - 1] = '\0';
    out->folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->size = out->folder ? 0 : static_cast<uint32_t>(data.nFileSizeLow);
}

// Steps past "." and ".." from the record in `data`; false when the search
// has nothing else.
bool skip_dots(HANDLE handle, WIN32_FIND_DATAA* data)
{
    while (is_dot_entry(data->cFileName)) {
        if (!FindNextFileA(handle, data)) {
            return false;
        }
    }
    return true;
}

// Tells on standard error that the file `name` of the disc folder is left
// out, since the ANSI code page, in which the batches name their files,
// cannot hold its name.
void tell_left_out(const wchar_t* name)
{
    std::string utf8;
    if (!from_wide(name, CP_UTF8, &utf8)) {
        utf8 = "?";
    }
    con_error(("orum-voice: " + utf8 + ": the name cannot be written in this system's code page (" +
               std::to_string(GetACP()) + "); left out\n")
                  .c_str());
}

// The next entry of a wide search that is no dot entry and whose name the
// ANSI code page can hold, starting with the one in `data`; with `tell`,
// each one whose name it cannot hold is told on standard error.
bool folder_entry(HANDLE handle, WIN32_FIND_DATAW* data, find_entry* out, bool tell)
{
    do {
        std::string name;
        bool dots = std::wcscmp(data->cFileName, L".") == 0 ||
                    std::wcscmp(data->cFileName, L"..") == 0;
        if (dots) {
            continue;
        }
        if (!from_wide(data->cFileName, CP_ACP, &name)) {
            if (tell) {
                tell_left_out(data->cFileName);
            }
        } else if (name.size() < sizeof out->name) {
            std::memcpy(out->name, name.c_str(), name.size() + 1);
            out->folder = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            out->size = out->folder ? 0 : static_cast<uint32_t>(data->nFileSizeLow);
            return true;
        }
    } while (FindNextFileW(handle, data));
    return false;
}

os_search* folder_find_first(const char* wildcard, find_entry* first)
{
    WIN32_FIND_DATAW data;
    HANDLE handle = FindFirstFileW(in_disc_folder(wildcard).c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (!folder_entry(handle, &data, first, true)) {
        FindClose(handle);
        return nullptr;
    }
    return new os_search{handle, true};
}

bool folder_find_next(HANDLE handle, find_entry* next)
{
    WIN32_FIND_DATAW data;
    return FindNextFileW(handle, &data) && folder_entry(handle, &data, next, true);
}

}  // namespace

os_search* os_find_first(const char* pattern, find_entry* first)
{
    if (!pattern || !first || !is_drive_root(pattern)) {
        return nullptr;
    }
    if (!disc_folder().empty()) {
        return folder_find_first(pattern + 3, first);
    }
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA(pattern, &data);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (!skip_dots(handle, &data)) {
        FindClose(handle);
        return nullptr;
    }
    to_entry(data, first);
    return new os_search{handle, false};
}

bool os_find_next(os_search* search, find_entry* next)
{
    if (!search || !next) {
        return false;
    }
    if (search->wide) {
        return folder_find_next(search->handle, next);
    }
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(search->handle, &data) || !skip_dots(search->handle, &data)) {
        return false;
    }
    to_entry(data, next);
    return true;
}

void os_find_close(os_search* search)
{
    if (search) {
        FindClose(search->handle);
        delete search;
    }
}

namespace {

// Calls `each(name, folder)` for every entry but "." and ".." that the
// search `below` ("SUB\\*.PCM", below the root) finds on drive `letter`, or
// in the disc folder, with its name in the ANSI code page.
template <typename Each>
void each_found(char letter, const std::string& below, Each each)
{
    if (!disc_folder().empty()) {
        WIN32_FIND_DATAW data;
        HANDLE handle = FindFirstFileW(in_disc_folder(below.c_str()).c_str(), &data);
        if (handle == INVALID_HANDLE_VALUE) {
            return;
        }
        find_entry entry;
        while (folder_entry(handle, &data, &entry, false)) {
            each(std::string(entry.name), entry.folder);
            if (!FindNextFileW(handle, &data)) {
                break;
            }
        }
        FindClose(handle);
        return;
    }
    WIN32_FIND_DATAA data;
    const std::string pattern = std::string{letter, ':', '\\'} + below;
    HANDLE handle = FindFirstFileA(pattern.c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (!is_dot_entry(data.cFileName)) {
            each(std::string(data.cFileName),
                 (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        }
    } while (FindNextFileA(handle, &data));
    FindClose(handle);
}

}  // namespace

bool os_find_below_root(char letter, const char* wildcard, folder_below* out)
{
    bool found = false;
    each_found(letter, "*", [&](const std::string& sub, bool folder) {
        if (found || !folder) {
            return;
        }
        unsigned long count = 0;
        each_found(letter, sub + "\\" + wildcard,
                   [&count](const std::string&, bool is_folder) { count += is_folder ? 0 : 1; });
        if (count > 0) {
            *out = folder_below{sub, count, false};
            found = true;
        }
    });
    return found;
}

namespace {

// True for the names that Windows gives to its devices, whatever follows
// the first dot: "CON.PCM" would make "CON.WAV", which is the console, not
// a file of the output folder.
bool is_device_name(const std::wstring& name)
{
    static const wchar_t* const k_devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$",
                                                L"CONOUT$"};
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') {
        stem.pop_back();
    }
    for (wchar_t& c : stem) {
        c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
    }
    for (const wchar_t* d : k_devices) {
        if (stem == d) {
            return true;
        }
    }
    bool port = stem.size() == 4 &&
                (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0);
    return port && stem[3] >= L'0' && stem[3] <= L'9';
}

// True when a folder of Windows can hold a file of this name: no control
// character, none of < > : " / \ | ? *, and no device's name.  An image may
// hold any of them, and "C:X.WAV", made from "C:X.PCM", would be a file on
// drive C.
bool folder_can_hold(const std::wstring& name)
{
    for (wchar_t c : name) {
        if (c < 0x20 || std::wcschr(L"<>:\"/\\|?*", c) != nullptr) {
            return false;
        }
    }
    return !is_device_name(name);
}

}  // namespace

bool os_listed_name(const std::string& utf8, std::string* out)
{
    std::wstring wide = to_wide(utf8, CP_UTF8);
    return folder_can_hold(wide) && from_wide(wide.c_str(), CP_ACP, out);
}
