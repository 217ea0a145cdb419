// POSIX file reads: a file of a drive read from an offset, and the files,
// drives, folders and paths of the disc named on the command line.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/posix/side.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads up to `count` bytes from byte `offset` of `fd`; fewer only at the
// end of the file or on an error, which errno then tells.
size_t read_all_at(int fd, uint64_t offset, void* buf, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, static_cast<char*>(buf) + done, count - done,
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            errno = 0;
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

struct os_file {
    int fd;
    bool drive;  // a block device
};

os_file* os_open_at(const char* path)
{
    std::string local;
    if (!local_path(path, &local)) {
        os_reason(reason_of(msg::platform_drive_no_folder));
        return nullptr;
    }
    int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        os_reason(std::strerror(errno));
        return nullptr;
    }
    return new os_file{fd, false};
}

size_t os_read_told(os_file* f, uint64_t at, void* buf, size_t n)
{
    errno = 0;
    size_t got = read_all_at(f->fd, at, buf, n);
    if (got < n) {
        os_reason(errno != 0 ? std::strerror(errno) : reason_of(msg::file_short));
    }
    return got;
}

namespace {

// Opens `path` read-only: a file, or with `drives` a block device.  A file
// is opened without waiting, so that a pipe put in its place since it was
// looked at never holds the tool; a drive is opened so that one without a
// disc says so.
os_file* open_checked(const std::string& path, bool drives, uint64_t* size, std::string* why)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    const bool drive = drives && S_ISBLK(st.st_mode);
    if (!drive && !S_ISREG(st.st_mode)) {
        *why = reason_of(msg::platform_not_a_file);
        return nullptr;
    }
    fd_closer f{open(path.c_str(), O_RDONLY | O_CLOEXEC | (drive ? 0 : O_NONBLOCK))};
    if (f.fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    if (fstat(f.fd, &st) != 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    if (drive ? !S_ISBLK(st.st_mode) : !S_ISREG(st.st_mode)) {
        *why = reason_of(msg::platform_not_a_file);
        return nullptr;
    }
    off_t end = drive ? lseek(f.fd, 0, SEEK_END) : st.st_size;
    if (end < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    *size = static_cast<uint64_t>(end);
    os_file* file = new os_file{f.fd, drive};
    f.fd = -1;
    return file;
}

}  // namespace

os_file* os_open_read(const std::string& path, uint64_t* size, std::string* why)
{
    return open_checked(path, false, size, why);
}

os_file* os_open_disc(const std::string& path, uint64_t* size, std::string* why)
{
    return open_checked(path, true, size, why);
}

uint32_t os_last_session(os_file* f)
{
#ifdef __linux__
    // The start of the last session, as the kernel's own ISO 9660 reader
    // asks for it: valid only where the drive marks the disc as one of
    // several sessions.
    cdrom_multisession ms{};
    ms.addr_format = CDROM_LBA;
    if (f->drive && ioctl(f->fd, CDROMMULTISESSION, &ms) == 0 && ms.xa_flag != 0 &&
        ms.addr.lba > 0) {
        return static_cast<uint32_t>(ms.addr.lba);
    }
#else
    (void)f;
#endif
    return 0;
}

size_t os_read(os_file* f, uint64_t at, void* buf, size_t n)
{
    return read_all_at(f->fd, at, buf, n);
}

void os_close(os_file* f)
{
    if (f) {
        close(f->fd);
        delete f;
    }
}

bool os_is_folder(const std::string& path)
{
    return is_dir(path);
}

bool os_can_list(const std::string& path, std::string* why)
{
    dir_closer d{opendir(path.c_str())};
    if (!d.dir) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

bool os_full_path(const std::string& path, std::string* out)
{
    char* full = realpath(path.c_str(), nullptr);
    if (!full) {
        return false;
    }
    *out = full;
    std::free(full);
    return true;
}
