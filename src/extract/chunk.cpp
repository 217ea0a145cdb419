#include "extract/chunk.h"

#include <cstring>

#include "util/byteorder.h"

const uint8_t VOICE_SIGNATURE[CHUNK_HEADER_SIZE] = {0x00, 0x00, 0x2B, 0x20, 0x00, 0x00, 0x00, 0x01,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

namespace {

constexpr uint32_t k_marker_body = 0x00000000u;
constexpr uint32_t k_marker_tail = 0xFFFFFFFFu;

enum class chunk_kind { other, head, body, tail };

// What the header at `p` (16 bytes, all inside the image) opens, and the
// length of its payload.
chunk_kind classify(const uint8_t* p, size_t* payload)
{
    if (p[0] != 0 || p[1] != 0 || get_u32be(p + 4) != 1u || get_u32be(p + 12) != 0u) {
        return chunk_kind::other;
    }
    uint32_t marker = get_u32be(p + 8);
    size_t total = get_u16be(p + 2);
    if (marker == k_marker_body) {
        if (total < CHUNK_HEADER_SIZE) {
            return chunk_kind::other;
        }
        size_t n = total - CHUNK_HEADER_SIZE;
        *payload = n;
        if (n == 5144 || n == 5148 || n == 5880) {
            return chunk_kind::body;
        }
        return n == HEAD_PAYLOAD ? chunk_kind::head : chunk_kind::other;
    }
    if (marker == k_marker_tail && total >= CHUNK_HEADER_SIZE + 4) {
        size_t n = total - CHUNK_HEADER_SIZE;
        *payload = n;
        if (n <= TAIL_PAYLOAD_MAX && n % 4 == 0) {
            return chunk_kind::tail;
        }
    }
    return chunk_kind::other;
}

// Appends up to `n` bytes from `from`, as far as the image goes; returns
// false when the payload was cut short by the end of the image.
bool append(uint8_t* dst, size_t end, size_t from, size_t n, uint32_t* len)
{
    size_t avail = from < end ? end - from : 0;
    size_t take = n < avail ? n : avail;
    // The write position lies well behind the read position; memmove keeps
    // even a careless caller safe.
    std::memmove(dst + *len, dst + from, take);
    *len += static_cast<uint32_t>(take);
    return take == n;
}

}  // namespace

bool is_voice_signature(const uint8_t* p)
{
    return std::memcmp(p, VOICE_SIGNATURE, CHUNK_HEADER_SIZE) == 0;
}

size_t get_voice(uint8_t* dst, size_t end, size_t src, uint32_t* len)
{
    *len = 0;
    if (!append(dst, end, src, HEAD_PAYLOAD, len)) {
        return end;
    }
    size_t p = src + HEAD_PAYLOAD;
    while (p < end) {
        size_t payload = 0;
        chunk_kind kind = end - p >= CHUNK_HEADER_SIZE ? classify(dst + p, &payload)
                                                       : chunk_kind::other;
        switch (kind) {
        case chunk_kind::body:
            if (!append(dst, end, p + CHUNK_HEADER_SIZE, payload, len)) {
                return end;
            }
            p += CHUNK_HEADER_SIZE + payload;
            break;
        case chunk_kind::head:
            return p;
        case chunk_kind::tail:
            if (!append(dst, end, p + CHUNK_HEADER_SIZE, payload, len)) {
                return end;
            }
            return p + CHUNK_HEADER_SIZE + payload;
        case chunk_kind::other:
            p += 4;
            break;
        }
    }
    return end;
}
