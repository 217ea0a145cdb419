// Memory on Windows: the big buffers, reserved and committed directly.
#include "platform/os.h"

#include <windows.h>

#include <cstddef>

// Big buffers are reserved and committed directly.
void* os_big_alloc(size_t size)
{
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void os_big_free(void* p, size_t)
{
    VirtualFree(p, 0, MEM_RELEASE);
}
