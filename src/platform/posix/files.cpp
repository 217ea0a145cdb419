// POSIX file reads: a file of a drive read from an offset, and the files,
// folders and paths of the disc named on the command line.
#include "platform/os.h"
#include "platform/posix/side.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int os_read_at(const char* path, uint64_t offset, void* buf, size_t count, size_t* got)
{
    *got = 0;
    std::string local;
    if (!local_path(path, &local)) {
        os_reason("the drive has no folder behind it");
        return PLAT_NO_OPEN;
    }
    fd_closer f{open(local.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        os_reason(std::strerror(errno));
        return PLAT_NO_OPEN;
    }
    errno = 0;
    *got = read_all_at(f.fd, offset, buf, count);
    if (*got < count) {
        os_reason(errno != 0 ? std::strerror(errno) : "the file is shorter than its listed size");
    }
    return PLAT_OK;
}

struct os_file {
    int fd;
};

os_file* os_open_read(const std::string& path, uint64_t* size, std::string* why)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a file";
        close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return new os_file{fd};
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

namespace {

bool same_ignoring_ascii_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (ascii_upper(static_cast<unsigned char>(*a)) !=
            ascii_upper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// The entry of `folder` that is `name` but for the case of its ASCII
// letters; `name` itself when there is none.
std::string entry_ignoring_case(const std::string& folder, const std::string& name)
{
    dir_closer d{opendir(folder.c_str())};
    if (!d.dir) {
        return name;
    }
    while (dirent* e = readdir(d.dir)) {
        if (same_ignoring_ascii_case(e->d_name, name.c_str())) {
            return e->d_name;
        }
    }
    return name;
}

}  // namespace

std::string os_file_beside(const std::string& beside, const std::string& name)
{
    size_t slash = beside.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : beside.substr(0, slash);
    std::string here = folder + "/" + name;
    struct stat st;
    if (name.find('/') != std::string::npos || stat(here.c_str(), &st) == 0) {
        return here;
    }
    return folder + "/" + entry_ignoring_case(folder, name);
}
