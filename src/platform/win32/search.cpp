// The Windows directory search: a drive or the disc folder through the wide
// functions, with the names in the ANSI code page; and which names of an
// image the search can list.
//
// The batches name their files in the ANSI code page ("d:\A.PCM", "A.WAV"),
// which files.cpp hands to the ANSI functions on a drive: the system itself
// knows the drive letters, so a backslash byte that is the second byte of a
// Shift_JIS character stays part of the name.  The search itself is wide, on
// a drive as in a disc folder (which comes as UTF-8 from the Unicode command
// line), and each name is turned into the ANSI code page without a
// best-fit character; a name that cannot be is told on standard error and
// left out, where FindFirstFileA would list it with a "?" that opens
// nothing.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

struct os_search {
    HANDLE handle;
};

namespace {

bool is_dot_entry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Why a name is left out when the ANSI code page, in which the batches name
// their files, cannot hold it.
std::string outside_code_page()
{
    return reason_of(msg::platform_code_page, {std::to_string(GetACP())});
}

// Tells on standard error that the entry `name` of a folder is left out.
void tell_outside_code_page(const wchar_t* name)
{
    std::string utf8;
    if (!from_wide(name, CP_UTF8, &utf8)) {
        utf8 = "?";
    }
    tell_left_out(utf8, outside_code_page());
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
                tell_outside_code_page(data->cFileName);
            }
        } else if (name.size() < sizeof out->name) {
            std::memcpy(out->name, name.c_str(), name.size() + 1);
            out->folder = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            out->size = out->folder ? 0
                                    : (uint64_t{data->nFileSizeHigh} << 32) | data->nFileSizeLow;
            return true;
        }
    } while (FindNextFileW(handle, data));
    return false;
}

}  // namespace

os_search* os_find_first(const char* pattern, find_entry* first)
{
    if (!pattern || !first || !is_drive_root(pattern)) {
        return nullptr;
    }
    std::wstring wide = disc_folder().empty() ? to_wide(pattern, CP_ACP)
                                              : in_disc_folder(pattern + 3);
    WIN32_FIND_DATAW data;
    HANDLE handle = FindFirstFileW(wide.c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (!folder_entry(handle, &data, first, true)) {
        FindClose(handle);
        return nullptr;
    }
    return new os_search{handle};
}

bool os_find_next(os_search* search, find_entry* next)
{
    if (!search || !next) {
        return false;
    }
    WIN32_FIND_DATAW data;
    return FindNextFileW(search->handle, &data) && folder_entry(search->handle, &data, next, true);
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
    static const wchar_t* const k_devices[] = {L"CON", L"PRN",    L"AUX",
                                               L"NUL", L"CONIN$", L"CONOUT$"};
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

bool os_listed_name(const std::string& utf8, std::string* out, std::string* why)
{
    std::wstring wide = to_wide(utf8, CP_UTF8);
    if (!folder_can_hold(wide)) {
        *why = reason_of(msg::platform_no_windows_name);
        return false;
    }
    if (!from_wide(wide.c_str(), CP_ACP, out)) {
        *why = outside_code_page();
        return false;
    }
    return true;
}
