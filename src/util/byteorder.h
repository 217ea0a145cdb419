// Byte order: reading and writing fixed-width numbers, and reversing the
// byte order of sample buffers.
#ifndef ORUM_BYTEORDER_H
#define ORUM_BYTEORDER_H

#include <cstdint>

inline void put_u16le(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_u32le(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint16_t get_u16be(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t get_u32be(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reverses the byte order of `count` elements of `width` bytes from `src`
// into `dst`, which is either `src` itself or a buffer that does not overlap
// it.  Only the low byte of `width` counts.  An odd width, a count of 0 or a
// missing buffer gives ST_BAD_ARG; a width of 0 changes nothing.
int x_endian(void* src, void* dst, uint32_t count, unsigned width);

#endif
