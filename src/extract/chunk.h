// The audio chunks of an EPK movie file.  The voice track is cut into
// chunks that lie between the movie's other data, on 4-byte steps from the
// start of the file.  Every chunk opens with a 16-byte header, numbers
// big-endian:
//
//   0x00  2  lead       00 00
//   0x02  2  length     the whole chunk, header included
//   0x04  4  constant   00 00 00 01
//   0x08  4  marker     00 00 00 00 (head, body) or FF FF FF FF (tail)
//   0x0C  4  trail      00 00 00 00
//
// A voice is a head (payload 11024), then bodies (5144, 5148 or 5880) in
// file order, then a tail (4 to 5880, a multiple of 4), if it has one.
#ifndef ORUM_CHUNK_H
#define ORUM_CHUNK_H

#include <cstddef>
#include <cstdint>

constexpr size_t CHUNK_HEADER_SIZE = 16;
constexpr size_t HEAD_PAYLOAD = 11024;
constexpr size_t TAIL_PAYLOAD_MAX = 5880;

// The header of a head chunk: it opens every voice.
extern const uint8_t VOICE_SIGNATURE[CHUNK_HEADER_SIZE];

// True when the 16 bytes at `p` are the voice signature.
bool is_voice_signature(const uint8_t* p);

// Gathers the voice whose head's payload starts at offset `src` of the
// image `dst` of `end` bytes into the front of that same buffer; `*len`
// receives the number of sample bytes.  Returns the offset where the search
// for the next voice goes on: the head that ended this voice, the byte after
// its tail, or `end`.  Nothing is read past `end`: a payload that reaches
// beyond it is gathered up to `end`, and the voice ends there.
size_t get_voice(uint8_t* dst, size_t end, size_t src, uint32_t* len);

#endif
