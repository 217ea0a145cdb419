// The POSIX replacing write: a WAV file's bytes go, piece by piece, to an
// unnamed file (O_TMPFILE) or to a named temporary file beside the target,
// which takes the target's name only once every byte is written.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/posix/side.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

struct out_file {
    std::string target;
    int fd = -1;
    bool unnamed = false;  // O_TMPFILE: nothing to remove but the descriptor
    std::string temp;      // else the named temporary file, marked
    bool failed = false;
};

namespace {

// At most this much goes to one write call.  A single call of hundreds of
// megabytes was measured to take up to three times as long as the same bytes
// in pieces of a megabyte or less (the kernel's page-cache write path).
constexpr size_t k_write_piece = size_t{1} << 20;

// Keeps the reason of the failing call that set errno.
void keep_errno_reason()
{
    os_reason(std::strerror(errno));
}

// Writes every byte at `at`, or at the end when `at` is negative; false,
// with the reason kept, when that cannot be.
bool write_all(int fd, const void* bytes, size_t len, off_t at)
{
    const char* p = static_cast<const char*>(bytes);
    while (len > 0) {
        size_t piece = len < k_write_piece ? len : k_write_piece;
        ssize_t n = at < 0 ? write(fd, p, piece) : pwrite(fd, p, piece, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            keep_errno_reason();
            return false;
        }
        if (n == 0) {
            os_reason(reason_of(msg::platform_disk_full));
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
        if (at >= 0) {
            at += n;
        }
    }
    return true;
}

// The replacing write takes a named temporary file, as where O_TMPFILE is
// refused, when a test asks for it.
bool named_temp_only()
{
    static const bool asked = std::getenv("ORUM_TEST_ONLY_NAMED_TEMP") != nullptr;
    return asked || os_named_temp_forced;
}

// The path by which an unnamed file is linked in.
std::string self_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// The quick way: an unnamed file in the target's folder (O_TMPFILE), linked
// in under the target's name once its bytes are all written; a new file is
// thus made without a rename, which on a batch of thousands of small files
// saved a tenth of the time.  False when the file system or a missing /proc
// does not allow it, and a named temporary file is to be used.
bool open_unnamed(out_file* out)
{
    size_t slash = out->target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                                                    : out->target.substr(0, slash + 1);
    int fd = open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    if (stat(self_path(fd).c_str(), &st) != 0) {  // no /proc to link it in by
        close(fd);
        return false;
    }
    out->fd = fd;
    out->unnamed = true;
    return true;
}

// Closes the descriptor; false, with the reason kept, when the close
// reports a failure (a write that the file system could not finish).
bool close_out(out_file* out)
{
    int fd = out->fd;
    out->fd = -1;
    if (close(fd) == 0) {
        return true;
    }
    keep_errno_reason();
    return false;
}

// Links the unnamed file in under the target's name.  A new target is
// linked straight in; over an existing one the file is linked in under a
// temporary name first, closed and renamed over it.
int commit_unnamed(out_file* out)
{
    std::string self = self_path(out->fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, out->target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (close_out(out)) {
            return PLAT_OK;
        }
        unlink(out->target.c_str());  // it was new: take it back
        return PLAT_FAILED;
    }
    if (errno != EEXIST) {
        keep_errno_reason();
        return PLAT_FAILED;
    }
    for (int tries = 0; tries < 100; ++tries) {
        std::string temp = temp_name(out->target);
        if (link_marked(self, temp) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            keep_errno_reason();
            return PLAT_FAILED;
        }
        return rename_marked(temp, out->target, close_out(out));
    }
    os_reason(reason_of(msg::platform_no_temp_name));
    return PLAT_FAILED;
}

void free_out(out_file* out)
{
    if (out->fd >= 0) {
        close(out->fd);
    }
    delete out;
}

}  // namespace

out_file* out_open(const char* name)
{
    os_reason("");
    auto* out = new out_file;
    if (!local_path(name, &out->target)) {
        delete out;
        os_reason(reason_of(msg::platform_drive_no_folder));
        return nullptr;
    }
    catch_stop();
    if (!named_temp_only() && open_unnamed(out)) {
        return out;
    }
    out->fd = create_temp(out->target, &out->temp);
    if (out->fd < 0) {
        keep_errno_reason();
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
    out->failed = !write_all(out->fd, bytes, len, -1);
    return !out->failed;
}

bool out_write_at(out_file* out, uint64_t at, const void* bytes, size_t len)
{
    if (!out || out->failed) {
        return false;
    }
    out->failed = !write_all(out->fd, bytes, len, static_cast<off_t>(at));
    return !out->failed;
}

int out_commit(out_file* out)
{
    if (!out) {
        return PLAT_FAILED;
    }
    if (out->failed) {
        out_abort(out);
        return PLAT_FAILED;
    }
    int status = out->unnamed ? commit_unnamed(out)
                              : rename_marked(out->temp, out->target, close_out(out));
    free_out(out);
    return status;
}

void out_abort(out_file* out)
{
    if (!out) {
        return;
    }
    if (!out->unnamed) {
        close(out->fd);
        out->fd = -1;
        rename_marked(out->temp, out->target, false);  // removes it, the reason kept
    }
    free_out(out);
}
