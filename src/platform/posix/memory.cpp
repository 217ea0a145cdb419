// Memory on POSIX: the big buffers, mapped straight from the system.
#include "platform/os.h"

#include <sys/mman.h>

#include <cstddef>

// Big buffers are mapped directly and handed back whole when freed.  They
// are not asked for huge pages (MADV_HUGEPAGE): on a 400 MiB file that saved
// 0.09 s when the memory had just been freed by the run before, but cost
// 0.25-0.3 s when it was fresh from a virtual machine's host, where a huge
// page is only had from the large free blocks that the host has taken back.
void* os_big_alloc(size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void os_big_free(void* p, size_t size)
{
    munmap(p, size);
}
