// Memory on the web: the big buffers come from the module's heap like any
// other, which grows as they are asked for.
#include "platform/os.h"

#include <cstddef>
#include <cstdlib>

void* os_big_alloc(size_t size)
{
    return std::malloc(size);
}

void os_big_free(void* p, size_t /*size*/)
{
    std::free(p);
}
