// What posix.cpp and win32.cpp share below the platform interface: the
// drive root test, and the big buffers that each system maps its own way
// for common.cpp.  Only src/platform/ and the tests include this.
#ifndef ORUM_PLATFORM_OS_H
#define ORUM_PLATFORM_OS_H

#include <cstddef>

// Buffers of this size or more come straight from the system's pages.
constexpr size_t OS_BIG_BUFFER = size_t{64} << 20;

// A buffer of `size` (at least OS_BIG_BUFFER) bytes from the system, or
// nullptr; and its release.
void* os_big_alloc(size_t size);
void os_big_free(void* p, size_t size);

// Seams for the tests.  On POSIX, a drive letter without an entry in Wine's
// drive table is looked for in this folder ("/mnt/", the usual mount point,
// then the letter); and while the flag is set, the replacing write takes a
// named temporary file, as on a file system that refuses O_TMPFILE.  Windows
// always writes through a named temporary file.
extern const char* os_mount_root;
extern bool os_named_temp_forced;

// True when `path` starts with a drive root: a letter, a colon, a backslash.
inline bool is_drive_root(const char* path)
{
    unsigned char letter = static_cast<unsigned char>(path[0]);
    bool alpha = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return alpha && path[1] == ':' && path[2] == '\\';
}

#endif
