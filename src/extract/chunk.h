// The audio chunks of an EPK movie file, and the gatherer that walks them.
// The voice track is cut into chunks that lie between the movie's other
// data, on 4-byte steps from the start of the file.  Every chunk opens with
// a 16-byte header, numbers big-endian:
//
//   0x00  2  lead       00 00
//   0x02  2  length     the whole chunk, header included
//   0x04  4  constant   00 00 00 01
//   0x08  4  marker     00 00 00 00 (head, body) or FF FF FF FF (tail)
//   0x0C  4  trail      00 00 00 00
//
// A voice is a head (payload 11024), then bodies (5144, 5148 or 5880) in
// file order, then a tail (4 to 5880, a multiple of 4), if it has one.  A
// voice without a tail ends at the next head or at the end of the file.
//
// The gatherer reads the file front to back through a window of a bounded
// size and hands each voice on as its chunks come, never holding the file.
#ifndef ORUM_CHUNK_H
#define ORUM_CHUNK_H

#include <cstddef>
#include <cstdint>

constexpr size_t CHUNK_HEADER_SIZE = 16;
constexpr size_t HEAD_PAYLOAD = 11024;
constexpr size_t TAIL_PAYLOAD_MAX = 5880;

// Where the voice heads are searched from, in steps of 4 bytes.
constexpr uint32_t EPK_SCAN_START = 11024;

// Where the voices' sample rate lies, 16-bit big-endian.
constexpr size_t EPK_RATE_OFFSET = 8;

// The header of a head chunk: it opens every voice.
extern const uint8_t VOICE_SIGNATURE[CHUNK_HEADER_SIZE];

// True when the 16 bytes at `p` are the voice signature.
bool is_voice_signature(const uint8_t* p);

// What the gatherer hands each voice to, in file order.
class voice_sink {
public:
    virtual ~voice_sink() = default;
    // A voice begins: its head was found.
    virtual void voice_begin() = 0;
    // The next `n` bytes of its samples (16-bit big-endian): a chunk's
    // payload, or what of it lies inside the file.  Every piece but a voice's
    // last one is of an even length.
    virtual void voice_bytes(const uint8_t* bytes, size_t n) = 0;
    // The voice ends with `len` sample bytes in all; false stops the walk.
    virtual bool voice_end(uint64_t len) = 0;
};

// Where the gatherer's bytes come from.
class chunk_source {
public:
    virtual ~chunk_source() = default;
    // Fills `buf` with the `n` bytes from byte `at`, all of which lie inside
    // the file; false when they could not all be read.
    virtual bool read(uint64_t at, uint8_t* buf, size_t n) = 0;
};

// The bytes of the file that the gatherer holds: [base, base + filled) of
// the file lie at the start of `buf`, of `room` bytes.  The caller may fill
// the first bytes before the walk (base 0), to look at the file's start.
struct chunk_window {
    uint8_t* buf;
    size_t room;
    uint64_t base = 0;
    size_t filled = 0;
};

// The most a window holds: 1 MiB, the largest chunk many times over.  A seam
// for the tests, which make it small (never below the largest chunk,
// CHUNK_HEADER_SIZE + HEAD_PAYLOAD) so that it moves often.
extern size_t epk_window_max;

// The room a window needs for a file of `size` bytes: the whole file when it
// is small, else epk_window_max.
inline size_t epk_window_room(uint64_t size)
{
    return size < epk_window_max ? static_cast<size_t>(size) : epk_window_max;
}

// Fills `win` (at base 0) from the start of the movie file of `size` bytes
// that `in` reads, and reads its last byte too: a file cut short fails
// here, before the walk.  False when a read failed.
bool window_start(chunk_source& in, uint64_t size, chunk_window& win);

enum class walk_end {
    done,        // the whole file was searched
    stopped,     // the sink asked to stop
    read_failed  // a read of the source failed
};

// Finds every voice of the movie file of `size` bytes that `in` reads, from
// EPK_SCAN_START on, and hands each to `sink`.  `win` has at least
// epk_window_room(size) bytes of room.
walk_end walk_voices(chunk_source& in, uint64_t size, chunk_window& win, voice_sink& sink);

#endif
