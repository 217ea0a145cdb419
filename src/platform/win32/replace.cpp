// The Windows replacing write: a WAV file's bytes go to a temporary file
// beside the target, which takes the target's name only once every byte is
// written.
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <string>

namespace {

// The most that one WriteFile call is given.  Under Wine a Ctrl+C reaches
// the tool only between two system calls, so one call of hundreds of
// megabytes would let the file be finished and renamed before the handler
// runs; a megabyte at a time it is caught on the way.
constexpr size_t k_write_piece = size_t{1} << 20;

// Writes every byte; false, with the reason kept, when that cannot be.
bool write_all(HANDLE h, const void* bytes, size_t len)
{
    const char* p = static_cast<const char*>(bytes);
    while (len > 0) {
        DWORD wrote = 0;
        DWORD piece = static_cast<DWORD>(len < k_write_piece ? len : k_write_piece);
        if (!WriteFile(h, p, piece, &wrote, nullptr)) {
            os_reason(system_reason(GetLastError()));
            return false;
        }
        if (wrote == 0) {
            os_reason("the file system took no more bytes");
            return false;
        }
        p += wrote;
        len -= wrote;
    }
    return true;
}

bool is_folder(const char* name)
{
    DWORD attr = GetFileAttributesA(name);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

int file_replace(const char* name, const void* head, size_t head_len, const void* data,
                 size_t data_len)
{
    os_reason("");
    // A folder would refuse the rename anyway; no temporary file is made.
    if (is_folder(name)) {
        os_reason("a folder of that name is in the way");
        return PLAT_FAILED;
    }
    catch_stop();
    std::string temp;
    HANDLE h = begin_temp(name, &temp);
    if (h == INVALID_HANDLE_VALUE) {
        os_reason(system_reason(GetLastError()));
        return PLAT_FAILED;
    }
    bool ok = write_all(h, head, head_len) && write_all(h, data, data_len);
    return finish_temp(h, temp, name, ok) ? PLAT_OK : PLAT_FAILED;
}
