// The Windows replacing write: a WAV file's bytes go, piece by piece, to a
// temporary file beside the target, which takes the target's name only once
// every byte is written.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <string>

struct out_file {
    std::string name;
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool failed = false;
};

namespace {

// The most that one WriteFile call is given.  Under Wine a Ctrl+C reaches
// the tool only between two system calls, so one call of hundreds of
// megabytes would let the file be finished and renamed before the handler
// runs; a megabyte at a time it is caught on the way.
constexpr size_t k_write_piece = size_t{1} << 20;

// Keeps `why` as the reason of a failed write and returns false; a write
// that a Ctrl+C cut never gets that far (wait_if_stopping), so no failure
// of the disk is told for it.
bool write_failed(const std::string& why)
{
    wait_if_stopping();
    os_reason(why);
    return false;
}

// Writes every byte at the file pointer; false, with the reason kept, when
// that cannot be.
bool write_all(HANDLE h, const void* bytes, size_t len)
{
    const char* p = static_cast<const char*>(bytes);
    while (len > 0) {
        DWORD wrote = 0;
        DWORD piece = static_cast<DWORD>(len < k_write_piece ? len : k_write_piece);
        if (!WriteFile(h, p, piece, &wrote, nullptr)) {
            return write_failed(system_reason(GetLastError()));
        }
        if (wrote == 0) {
            return write_failed(reason_of(msg::platform_disk_full));
        }
        p += wrote;
        len -= wrote;
    }
    return true;
}

// Moves the file pointer to byte `at`, or to the end when `at` is negative.
bool seek(HANDLE h, LONGLONG at)
{
    LARGE_INTEGER to;
    to.QuadPart = at < 0 ? 0 : at;
    if (SetFilePointerEx(h, to, nullptr, at < 0 ? FILE_END : FILE_BEGIN)) {
        return true;
    }
    return write_failed(system_reason(GetLastError()));
}

bool is_folder(const char* name)
{
    DWORD attr = GetFileAttributesA(name);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

out_file* out_open(const char* name)
{
    os_reason("");
    // A folder would refuse the rename anyway; no temporary file is made.
    if (is_folder(name)) {
        os_reason(reason_of(msg::platform_folder_in_way));
        return nullptr;
    }
    catch_stop();
    auto* out = new out_file;
    out->name = name;
    out->h = begin_temp(name, &out->temp);
    if (out->h == INVALID_HANDLE_VALUE) {
        os_reason(system_reason(GetLastError()));
        delete out;
        return nullptr;
    }
    return out;
}

bool out_write(out_file* out, const void* bytes, size_t len)
{
    if (!out || out->failed) {
        return false;
    }
    out->failed = !write_all(out->h, bytes, len);
    return !out->failed;
}

bool out_write_at(out_file* out, uint64_t at, const void* bytes, size_t len)
{
    if (!out || out->failed) {
        return false;
    }
    out->failed = !(seek(out->h, static_cast<LONGLONG>(at)) && write_all(out->h, bytes, len) &&
                    seek(out->h, -1));
    return !out->failed;
}

int out_commit(out_file* out)
{
    if (!out) {
        return PLAT_FAILED;
    }
    bool named = finish_temp(out->h, out->temp, out->name.c_str(), !out->failed);
    delete out;
    return named ? PLAT_OK : PLAT_FAILED;
}

void out_abort(out_file* out)
{
    if (out) {
        finish_temp(out->h, out->temp, out->name.c_str(), false);
        delete out;
    }
}
