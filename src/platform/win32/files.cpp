// Windows side of the platform.
//
// Paths go to the ANSI functions as the tool builds them ("d:\*.PCM",
// "d:\A.PCM", "A.WAV"): the system itself knows the drive letters and reads
// the names in the ANSI code page, so a backslash byte that is the second
// byte of a Shift_JIS character stays part of the name.  A disc folder named
// on the command line comes as UTF-8 from the Unicode command line and is
// searched and read through the wide functions, the names under it turned
// from and into the ANSI code page.  Into a pipe or a file the console
// output is the C runtime's, in text mode: "\n" goes out as CR LF.  A
// console window gets the text as UTF-16 through WriteConsoleW.  Typed input
// is always the C runtime's: a CR LF typed reaches the tool as "\n".
#include "platform/platform.h"
#include "platform/os.h"
#include "platform/win32.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// ---- console output ------------------------------------------------------
//
// Whether standard output is a console is decided once, at the first line.
// On a console each piece is turned into UTF-16 from the code page it is in
// (the tool's text from 932, data such as the names that FindFirstFileA
// gives from the ANSI code page), so the window shows Japanese whatever its
// own code page.  Whatever the C runtime still holds for standard output is
// flushed before each direct write, so the order stays as printed.

namespace {

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

unsigned long console_process_count()
{
    DWORD ids[2];
    return GetConsoleProcessList(ids, 2);
}

// Waits for Enter (or the end of input) after the closing prompt; runs as
// the tool ends, on every way out.
void wait_for_enter()
{
    print_closing_prompt();
    con_flush();
    for (int c = con_getc(); c != '\n' && c != CON_EOF; c = con_getc()) {
    }
}

// Standard output if it is a console, else nullptr.  A console window of the
// tool's own also gets the closing pause.
HANDLE decide_console()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console(out)) {
        return nullptr;
    }
    if (keeps_window_open(console_process_count(), is_console(GetStdHandle(STD_INPUT_HANDLE)),
                          true)) {
        std::atexit(wait_for_enter);
    }
    return out;
}

HANDLE console_out()
{
    static const HANDLE console = decide_console();
    return console;
}

// The length of the character at `p` in code page `cp`, 1 to 4 bytes,
// never past the terminating zero.
int char_length(const char* p, UINT cp)
{
    auto lead = static_cast<unsigned char>(p[0]);
    int want = 1;
    if (cp == CP_UTF8) {
        want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    } else if (IsDBCSLeadByteEx(cp, lead)) {
        want = 2;
    }
    int n = 1;
    while (n < want && p[n] != '\0') {
        ++n;
    }
    return n;
}

// Writes `len` bytes of code page `cp` to the console; a newline goes out
// as CR LF, as the C runtime writes it.
void write_piece(HANDLE console, const char* p, int len, UINT cp)
{
    bool newline = len > 0 && p[len - 1] == '\n';
    int text_len = newline ? len - 1 : len;
    WCHAR wide[CONSOLE_PIECE_MAX + 2];
    int units = text_len > 0 ? MultiByteToWideChar(cp, 0, p, text_len, wide, CONSOLE_PIECE_MAX) : 0;
    if (newline) {
        wide[units++] = L'\r';
        wide[units++] = L'\n';
    }
    DWORD wrote = 0;
    WriteConsoleW(console, wide, static_cast<DWORD>(units), &wrote, nullptr);
}

void con_write(const char* bytes, UINT cp)
{
    HANDLE console = console_out();
    if (!console) {
        std::fputs(bytes, stdout);
        return;
    }
    std::fflush(stdout);
    while (*bytes != '\0') {
        int len = console_piece_length(bytes, cp);
        write_piece(console, bytes, len, cp);
        bytes += len;
    }
}

}  // namespace

int console_piece_length(const char* p, unsigned cp)
{
    int n = 0;
    while (p[n] != '\0' && p[n] != '\n') {
        int len = char_length(p + n, cp);
        if (n + len > CONSOLE_PIECE_MAX) {
            break;
        }
        n += len;
    }
    return p[n] == '\n' ? n + 1 : n;
}

bool keeps_window_open(unsigned long console_processes, bool input_is_console,
                       bool output_is_console)
{
    return console_processes == 1 && input_is_console && output_is_console;
}

void print_closing_prompt()
{
    // Enterキーを押すと終了します。
    con_text("\nEnter\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x8f\x49\x97\xb9\x82\xb5\x82\xdc"
             "\x82\xb7\x81\x42");
}

void con_text(const char* sjis)
{
    con_write(sjis, 932);
}

void con_data(const char* bytes)
{
    con_write(bytes, GetACP());
}

void con_flush()
{
    std::fflush(stdout);
}

// The command line's complaints name DISC and DIR in UTF-8, as the Unicode
// command line gave them: a console window gets them as UTF-16, so that a
// Japanese name reads right; redirected, the bytes go out as they are.
void con_error(const char* utf8)
{
    console_out();  // a window of its own waits after a complaint too
    static const bool console = is_console(GetStdHandle(STD_ERROR_HANDLE));
    std::fflush(stdout);
    if (!console) {
        std::fputs(utf8, stderr);
        std::fflush(stderr);
        return;
    }
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    while (*utf8 != '\0') {
        int len = console_piece_length(utf8, CP_UTF8);
        write_piece(err, utf8, len, CP_UTF8);
        utf8 += len;
    }
}

// ---- text in UTF-8, in the ANSI code page, and wide ------------------------

namespace {

std::wstring to_wide(const std::string& text, UINT code_page)
{
    if (text.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                                nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    }
    return out;
}

// `text` in `code_page`; false when a character has no place there.
bool from_wide(const wchar_t* text, UINT code_page, std::string* out)
{
    BOOL lossy = FALSE;
    BOOL* check = code_page == CP_UTF8 ? nullptr : &lossy;
    DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(code_page, flags, text, -1, nullptr, 0, nullptr, check);
    if (n <= 0 || lossy) {
        return false;
    }
    out->assign(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(code_page, flags, text, -1, &(*out)[0], n, nullptr, check) != n) {
        return false;
    }
    out->pop_back();  // the terminating zero
    return true;
}

// The file `name` (ANSI, as the search gave it) of the disc folder.
std::wstring in_disc_folder(const char* name)
{
    return to_wide(disc_folder(), CP_UTF8) + L"\\" + to_wide(name, CP_ACP);
}

}  // namespace

// ---- directory search -----------------------------------------------------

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
    bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->size = folder ? 0 : static_cast<uint32_t>(data.nFileSizeLow);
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

// The next entry of a wide search that is no dot entry and whose name the
// ANSI code page can hold, starting with the one in `data`.
bool folder_entry(HANDLE handle, WIN32_FIND_DATAW* data, find_entry* out)
{
    do {
        std::string name;
        bool dots = std::wcscmp(data->cFileName, L".") == 0 ||
                    std::wcscmp(data->cFileName, L"..") == 0;
        if (!dots && from_wide(data->cFileName, CP_ACP, &name) && name.size() < sizeof out->name) {
            std::memcpy(out->name, name.c_str(), name.size() + 1);
            bool folder = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            out->size = folder ? 0 : static_cast<uint32_t>(data->nFileSizeLow);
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
    if (!folder_entry(handle, &data, first)) {
        FindClose(handle);
        return nullptr;
    }
    return new os_search{handle, true};
}

bool folder_find_next(HANDLE handle, find_entry* next)
{
    WIN32_FIND_DATAW data;
    return FindNextFileW(handle, &data) && folder_entry(handle, &data, next);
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

// ---- files ----------------------------------------------------------------

namespace {

struct handle_closer {
    HANDLE h;
    ~handle_closer()
    {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
};

// The most that one ReadFile call is given.
constexpr size_t k_io_max = 0xFFFFFFFFu;

DWORD io_size(size_t n)
{
    return static_cast<DWORD>(n < k_io_max ? n : k_io_max);
}

// The most that one WriteFile call is given.  Under Wine a Ctrl+C reaches
// the tool only between two system calls, so one call of hundreds of
// megabytes would let the file be finished and renamed before the handler
// runs; a megabyte at a time it is caught on the way.
constexpr size_t k_write_piece = size_t{1} << 20;

bool write_all(HANDLE h, const void* bytes, size_t len)
{
    const char* p = static_cast<const char*>(bytes);
    while (len > 0) {
        DWORD wrote = 0;
        DWORD piece = static_cast<DWORD>(len < k_write_piece ? len : k_write_piece);
        if (!WriteFile(h, p, piece, &wrote, nullptr) || wrote == 0) {
            return false;
        }
        p += wrote;
        len -= wrote;
    }
    return true;
}

// Ctrl+C, Ctrl+Break or the closing of the console window run the handler
// on a thread of its own while the tool goes on.  The temporary file of the
// WAV file being written is all that it could leave behind: the handler
// marks it for deletion through its handle, which the system carries out as
// the process ends, and ends the tool at once with the status of a Ctrl+C
// (STATUS_CONTROL_C_EXIT), as the system's own handler does.  The lock keeps
// the handler away from a temporary file that is being made or that is
// taking the target's name; once the handler has it, it never lets go, so
// no temporary file can be renamed after it.

SRWLOCK g_temp_lock = SRWLOCK_INIT;
HANDLE g_temp = INVALID_HANDLE_VALUE;  // the temporary file being written

struct temp_lock {
    temp_lock() { AcquireSRWLockExclusive(&g_temp_lock); }
    ~temp_lock() { ReleaseSRWLockExclusive(&g_temp_lock); }
    temp_lock(const temp_lock&) = delete;
    temp_lock& operator=(const temp_lock&) = delete;
};

void delete_on_close(HANDLE h)
{
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = TRUE;
    SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info);
}

BOOL WINAPI on_console_stop(DWORD)
{
    AcquireSRWLockExclusive(&g_temp_lock);
    if (g_temp != INVALID_HANDLE_VALUE) {
        delete_on_close(g_temp);
    }
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void watch_console_stop()
{
    static const BOOL installed = SetConsoleCtrlHandler(on_console_stop, TRUE);
    (void)installed;
}

// Creates a fresh temporary file beside `name` and makes it the one that a
// Ctrl+C removes; returns its handle.
HANDLE begin_temp(const std::string& name, std::string* temp)
{
    static unsigned serial = 0;
    std::string pid = std::to_string(GetCurrentProcessId());
    temp_lock lock;
    for (int tries = 0; tries < 100; ++tries) {
        *temp = name + "." + pid + "-" + std::to_string(serial++) + ".tmp";
        HANDLE h = CreateFileA(temp->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            g_temp = h;
            return h;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Closes the temporary file and gives it the name `name` when `ok`, else
// removes it; true when it has the name.
bool finish_temp(HANDLE h, const std::string& temp, const char* name, bool ok)
{
    temp_lock lock;
    g_temp = INVALID_HANDLE_VALUE;
    ok = CloseHandle(h) && ok;
    if (ok && MoveFileExA(temp.c_str(), name, MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    DeleteFileA(temp.c_str());
    return false;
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
    return CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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

bool is_folder(const char* name)
{
    DWORD attr = GetFileAttributesA(name);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

int os_read_at(const char* path, uint64_t offset, void* buf, size_t count, size_t* got)
{
    *got = 0;
    handle_closer f{open_to_read(path)};
    if (f.h == INVALID_HANDLE_VALUE) {
        return PLAT_NO_OPEN;
    }
    *got = read_all_at(f.h, offset, buf, count);
    return PLAT_OK;
}

int file_replace(const char* name, const void* head, size_t head_len, const void* data,
                 size_t data_len)
{
    // A folder would refuse the rename anyway; no temporary file is made.
    if (is_folder(name)) {
        return PLAT_FAILED;
    }
    watch_console_stop();
    std::string temp;
    HANDLE h = begin_temp(name, &temp);
    if (h == INVALID_HANDLE_VALUE) {
        return PLAT_FAILED;
    }
    bool ok = write_all(h, head, head_len) && write_all(h, data, data_len);
    return finish_temp(h, temp, name, ok) ? PLAT_OK : PLAT_FAILED;
}

// ---- memory ---------------------------------------------------------------

// Big buffers are reserved and committed directly.
void* os_big_alloc(size_t size)
{
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void os_big_free(void* p, size_t)
{
    VirtualFree(p, 0, MEM_RELEASE);
}

// ---- the command line, the disc image and the output folder ---------------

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

namespace {

// The system's message for the error `code`, without its line end.
std::string system_reason(DWORD code)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n == 0 || !from_wide(text, CP_UTF8, &out)) {
        out = "error " + std::to_string(code);
    }
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) {
        out.pop_back();
    }
    return out;
}

}  // namespace

struct os_file {
    HANDLE h;
};

os_file* os_open_read(const std::string& path, uint64_t* size, std::string* why)
{
    HANDLE h = CreateFileW(to_wide(path, CP_UTF8).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = system_reason(GetLastError());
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

namespace {

bool is_folder_w(const std::wstring& path)
{
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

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

std::string os_file_beside(const std::string& beside, const std::string& name)
{
    size_t slash = beside.find_last_of("\\/:");
    if (slash == std::string::npos) {
        return name;
    }
    return beside.substr(0, slash + 1) + name;  // the file system ignores case itself
}

bool os_is_drive(const std::string& disc, char* letter)
{
    bool bare = disc.size() == 2 || (disc.size() == 3 && (disc[2] == '\\' || disc[2] == '/'));
    unsigned char c = static_cast<unsigned char>(disc[0]);
    if (!bare || disc[1] != ':' || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
        return false;
    }
    *letter = disc[0];
    return true;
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

namespace {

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
    return CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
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
