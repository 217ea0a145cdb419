#include "util/byteorder.h"

#include <cstddef>

#include "console/status.h"

namespace {

// The common case, 16-bit samples: a loop the compiler turns into vector
// shuffles.  Works in place as well, since each pair is read before it is
// written.
void swap16(const uint8_t* src, uint8_t* dst, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t lo = src[2 * i];
        uint8_t hi = src[2 * i + 1];
        dst[2 * i] = hi;
        dst[2 * i + 1] = lo;
    }
}

void swap_any(const uint8_t* src, uint8_t* dst, size_t count, unsigned width)
{
    for (size_t e = 0; e < count; ++e) {
        const uint8_t* s = src + e * width;
        uint8_t* d = dst + e * width;
        for (unsigned j = 0; j < width / 2; ++j) {
            uint8_t low = s[j];
            d[j] = s[width - 1 - j];
            d[width - 1 - j] = low;
        }
    }
}

}  // namespace

int x_endian(void* src, void* dst, uint32_t count, unsigned width)
{
    width &= 0xFFu;
    if ((width & 1u) != 0 || count == 0 || !src || !dst) {
        return ST_BAD_ARG;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (width == 2) {
        swap16(s, d, count);
    } else {
        swap_any(s, d, count, width);
    }
    return ST_OK;
}
