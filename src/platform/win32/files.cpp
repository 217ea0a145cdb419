// Windows file reads: a file of a drive or of the disc folder read from an
// offset, and the files, folders and paths of the disc named on the command
// line, which come as UTF-8 and go to the wide functions.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace {

// The most that one ReadFile call is given.
constexpr size_t k_io_max = 0xFFFFFFFFu;

DWORD io_size(size_t n)
{
    return static_cast<DWORD>(n < k_io_max ? n : k_io_max);
}

// Opens a drive path, or a path of the current folder, shared as the C
// runtime's fopen shares: others may read and write.
HANDLE open_to_read(const char* path)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (!disc_folder().empty() && is_drive_root(path)) {
        return CreateFileW(in_disc_folder(path + 3).c_str(), GENERIC_READ, share, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    return CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr);
}

// Reads up to `n` bytes from byte `at` of the file `h`; fewer only at the
// end of the file or on an error.
size_t read_all_at(HANDLE h, uint64_t at, void* buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>((at + done) & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(h, static_cast<char*>(buf) + done, io_size(n - done), &got, &where) ||
            got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

}  // namespace

struct os_file {
    HANDLE h;
};

os_file* os_open_at(const char* path)
{
    HANDLE h = open_to_read(path);
    if (h == INVALID_HANDLE_VALUE) {
        os_reason(system_reason(GetLastError()));
        return nullptr;
    }
    return new os_file{h};
}

size_t os_read_told(os_file* f, uint64_t at, void* buf, size_t n)
{
    SetLastError(ERROR_SUCCESS);
    size_t got = read_all_at(f->h, at, buf, n);
    if (got < n) {
        DWORD err = GetLastError();
        os_reason(err == ERROR_SUCCESS || err == ERROR_HANDLE_EOF ? reason_of(msg::file_short)
                                                                  : system_reason(err));
    }
    return got;
}

os_file* os_open_read(const std::string& path, uint64_t* size, std::string* why)
{
    HANDLE h = CreateFileW(to_wide(path, CP_UTF8).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = system_reason(GetLastError());
        return nullptr;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {  // a device (CON, COM1, NUL) or a pipe
        *why = reason_of(msg::platform_not_a_file);
        CloseHandle(h);
        return nullptr;
    }
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(h, &bytes)) {
        *why = system_reason(GetLastError());
        CloseHandle(h);
        return nullptr;
    }
    *size = static_cast<uint64_t>(bytes.QuadPart);
    return new os_file{h};
}

// A drive is named as one ("D:"), and read through the system's search.
os_file* os_open_disc(const std::string& path, uint64_t* size, std::string* why)
{
    return os_open_read(path, size, why);
}

// A drive is read through its own file system, which picks the session.
uint32_t os_last_session(os_file*)
{
    return 0;
}

size_t os_read(os_file* f, uint64_t at, void* buf, size_t n)
{
    return read_all_at(f->h, at, buf, n);
}

void os_close(os_file* f)
{
    if (f) {
        CloseHandle(f->h);
        delete f;
    }
}

bool is_folder_w(const std::wstring& path)
{
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string os_drive_absent(char letter)
{
    const char root[] = {letter, ':', '\\', '\0'};
    if (is_folder_w(to_wide(root, CP_ACP))) {
        return "";
    }
    const std::string drive(1, static_cast<char>(ascii_upper(letter)));
    return reason_of(GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR ? msg::platform_no_drive
                                                              : msg::platform_drive_no_disc,
                     {drive});
}

bool os_is_folder(const std::string& path)
{
    return is_folder_w(to_wide(path, CP_UTF8));
}

bool os_can_list(const std::string& path, std::string* why)
{
    WIN32_FIND_DATAW data;
    HANDLE handle = FindFirstFileW((to_wide(path, CP_UTF8) + L"\\*").c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
        *why = system_reason(GetLastError());
        return false;
    }
    if (handle != INVALID_HANDLE_VALUE) {
        FindClose(handle);
    }
    return true;
}

bool os_full_path(const std::string& path, std::string* out)
{
    std::wstring wide = to_wide(path, CP_UTF8);
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        return false;
    }
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
    if (n == 0 || n >= full.size()) {
        return false;
    }
    full.resize(n);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();  // a separator is put before every name
    }
    return from_wide(full.c_str(), CP_UTF8, out);
}

std::string os_drive_path(char letter)
{
    return std::string(1, static_cast<char>(ascii_upper(static_cast<unsigned char>(letter)))) +
           ":\\";
}

std::string os_joined(const std::string& folder, const std::string& name)
{
    const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return folder.empty() || ends ? folder + name : folder + "\\" + name;
}
