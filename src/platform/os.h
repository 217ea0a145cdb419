// What posix.cpp and win32.cpp share below the platform interface: the
// drive root test, and the big buffers that each system maps its own way
// for common.cpp.  Only src/platform/ includes this.
#ifndef ORUM_PLATFORM_OS_H
#define ORUM_PLATFORM_OS_H

#include <cstddef>

// Buffers of this size or more come straight from the system's pages.
constexpr size_t OS_BIG_BUFFER = size_t{64} << 20;

// A buffer of `size` (at least OS_BIG_BUFFER) bytes from the system, or
// nullptr; and its release.
void* os_big_alloc(size_t size);
void os_big_free(void* p, size_t size);

// True when `path` starts with a drive root: a letter, a colon, a backslash.
inline bool is_drive_root(const char* path)
{
    unsigned char letter = static_cast<unsigned char>(path[0]);
    bool alpha = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return alpha && path[1] == ':' && path[2] == '\\';
}

#endif
