#include "util/byteorder.h"

#include <cstddef>
#include <cstring>

#include "util/status.h"

namespace {

// The common case, 16-bit samples.  Eight samples at a time go through a
// local block, so that even -O2 turns the loop into vector shifts: without
// it the compiler must allow for src and dst overlapping and keeps to bytes.
// Works in place as well, since each block is read before it is written.
void swap16(const uint8_t* src, uint8_t* dst, size_t count)
{
    constexpr size_t k_block = 8;
    size_t i = 0;
    for (; i + k_block <= count; i += k_block) {
        uint16_t t[k_block];
        std::memcpy(t, src + 2 * i, sizeof t);
        for (size_t j = 0; j < k_block; ++j) {
            t[j] = static_cast<uint16_t>((t[j] << 8) | (t[j] >> 8));
        }
        std::memcpy(dst + 2 * i, t, sizeof t);
    }
    for (; i < count; ++i) {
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
