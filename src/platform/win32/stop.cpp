// Stopping by Ctrl+C on Windows: the console's stop handler, and the
// temporary file that it removes, made and renamed under its lock.
#include "platform/os.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Ctrl+C, Ctrl+Break or the closing of the console window run the handler
// on a thread of its own while the tool goes on.  The temporary file of the
// WAV file being written is all that it could leave behind: the handler
// marks it for deletion through its handle, which the system carries out as
// the process ends, and ends the tool at once with the status of a Ctrl+C
// (STATUS_CONTROL_C_EXIT), as the system's own handler does.  The lock keeps
// the handler away from a temporary file that is being made or that is
// taking the target's name; once the handler has it, it never lets go, so
// no temporary file can be renamed after it, and a write that fails on the
// handle it closed waits for the end (wait_if_stopping) instead of telling
// a failure.

SRWLOCK g_temp_lock = SRWLOCK_INIT;
HANDLE g_temp = INVALID_HANDLE_VALUE;  // the temporary file being written

struct temp_lock {
    temp_lock() { AcquireSRWLockExclusive(&g_temp_lock); }
    ~temp_lock() { ReleaseSRWLockExclusive(&g_temp_lock); }
    temp_lock(const temp_lock&) = delete;
    temp_lock& operator=(const temp_lock&) = delete;
};

// The folders made for the output, in the order they were made; guarded by
// the lock, like the temporary file.
std::vector<std::wstring>* g_made = nullptr;

// Removes the folders noted as made that are empty, the last made first, so
// that a parent emptied by its child goes too.  The current folder is one of them: the tool leaves
// it for the folder that holds the first one, as a folder in use cannot be removed. Called with the
// lock held.
void remove_made_folders()
{
    if (!g_made || g_made->empty()) {
        return;
    }
    const std::wstring& first = g_made->front();
    const size_t cut = first.find_last_of(L"\\/");
    if (cut != std::wstring::npos) {
        SetCurrentDirectoryW(first.substr(0, cut + 1).c_str());
    }
    for (auto it = g_made->rbegin(); it != g_made->rend(); ++it) {
        RemoveDirectoryW(it->c_str());  // only an empty one goes: a folder with files stays
    }
}

void remove_made_folders_at_exit()
{
    temp_lock lock;
    remove_made_folders();
}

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
        CloseHandle(g_temp);  // gone now, so that its folder can go too
    }
    remove_made_folders();
    end_console_line();  // the shell's prompt then starts on a line of its own
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void catch_stop()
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

// No wait without a stop: the lock is free.
void wait_if_stopping()
{
    temp_lock lock;
}

// Closes the temporary file and gives it the name `name` when `ok`, else
// removes it; true when it has the name.
bool finish_temp(HANDLE h, const std::string& temp, const char* name, bool ok)
{
    temp_lock lock;
    g_temp = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h) && ok) {
        ok = false;
        os_reason(system_reason(GetLastError()));
    }
    if (ok && MoveFileExA(temp.c_str(), name, MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    if (ok) {
        os_reason(system_reason(GetLastError()));
    }
    DeleteFileA(temp.c_str());
    return false;
}

void note_made_folder(const std::wstring& path)
{
    temp_lock lock;
    if (!g_made) {
        g_made = new std::vector<std::wstring>;  // kept to the end, for the handler
        const int registered = std::atexit(remove_made_folders_at_exit);
        (void)registered;  // without it, an empty folder may stay: no harm
    }
    g_made->push_back(path);
}
