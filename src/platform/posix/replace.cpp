// The POSIX replacing write: a WAV file's bytes go to an unnamed file
// (O_TMPFILE) or to a named temporary file beside the target, which takes
// the target's name only once every byte is written.
#include "platform/os.h"
#include "platform/posix/side.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// At most this much goes to one write call.  A single call of hundreds of
// megabytes was measured to take up to three times as long as the same bytes
// in pieces of a megabyte or less (the kernel's page-cache write path).
constexpr size_t k_write_piece = size_t{1} << 20;

// Writes the iovecs from `first` on, as many of them and as much of them as
// fit in one piece.
ssize_t write_piece(int fd, iovec* iov, int first, int count)
{
    iovec piece[2];
    int n = 0;
    size_t room = k_write_piece;
    for (int i = first; i < count && room > 0; ++i) {
        size_t len = iov[i].iov_len < room ? iov[i].iov_len : room;
        piece[n++] = {iov[i].iov_base, len};
        room -= len;
    }
    return writev(fd, piece, n);
}

// Keeps the reason of the failing call that set errno; PLAT_FAILED.
int failed_by_errno()
{
    os_reason(std::strerror(errno));
    return PLAT_FAILED;
}

// Writes every byte; false, with the reason kept, when that cannot be.
bool write_all(int fd, const void* head, size_t head_len, const void* data, size_t data_len)
{
    iovec iov[2] = {{const_cast<void*>(head), head_len}, {const_cast<void*>(data), data_len}};
    int first = 0;
    while (first < 2) {
        ssize_t n = write_piece(fd, iov, first, 2);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed_by_errno();
            return false;
        }
        size_t left = static_cast<size_t>(n);
        while (first < 2 && left >= iov[first].iov_len) {
            left -= iov[first].iov_len;
            ++first;
        }
        if (first < 2) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
        if (n == 0 && first < 2) {
            os_reason("the file system took no more bytes");
            return false;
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

constexpr int k_unnamed_not_here = 1;

// The quick way: the bytes go to an unnamed file in the target's folder
// (O_TMPFILE), which is linked in under the target's name once they are all
// written; a new file is thus made without a rename, which on a batch of
// thousands of small files saved a tenth of the time.  Over an existing
// target the unnamed file is linked in under a temporary name first, closed
// and renamed over it.  Returns PLAT_OK, PLAT_FAILED (nothing is left
// behind), or k_unnamed_not_here when the file system or a missing /proc
// does not allow it and a named temporary file is to be used.
int replace_unnamed(const std::string& target, const void* head, size_t head_len, const void* data,
                    size_t data_len)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                                                    : target.substr(0, slash + 1);
    fd_closer f{open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666)};
    if (f.fd < 0) {
        return k_unnamed_not_here;
    }
    if (!write_all(f.fd, head, head_len, data, data_len)) {
        return PLAT_FAILED;
    }
    std::string self = "/proc/self/fd/" + std::to_string(f.fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        int fd = f.fd;
        f.fd = -1;
        if (close(fd) == 0) {
            return PLAT_OK;
        }
        int status = failed_by_errno();
        unlink(target.c_str());  // it was new: take it back
        return status;
    }
    if (errno != EEXIST) {
        return k_unnamed_not_here;
    }
    for (int tries = 0; tries < 100; ++tries) {
        std::string temp = temp_name(target);
        if (link_marked(self, temp) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return k_unnamed_not_here;
        }
        int fd = f.fd;
        f.fd = -1;
        bool closed = close(fd) == 0;
        if (!closed) {
            failed_by_errno();
        }
        return rename_marked(temp, target, closed);
    }
    os_reason("no free temporary name beside the file");
    return PLAT_FAILED;
}

}  // namespace

int file_replace(const char* name, const void* head, size_t head_len, const void* data,
                 size_t data_len)
{
    os_reason("");
    std::string target;
    if (!local_path(name, &target)) {
        os_reason("the drive has no folder behind it");
        return PLAT_FAILED;
    }
    catch_stop();
    if (!named_temp_only()) {
        int quick = replace_unnamed(target, head, head_len, data, data_len);
        if (quick != k_unnamed_not_here) {
            return quick;
        }
    }
    std::string temp;
    int fd = create_temp(target, &temp);
    if (fd < 0) {
        return failed_by_errno();
    }
    bool ok = write_all(fd, head, head_len, data, data_len);
    if (close(fd) != 0 && ok) {
        ok = false;
        failed_by_errno();
    }
    return rename_marked(temp, target, ok);
}
