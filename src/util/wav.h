// The WAV files that the tool writes: the canonical 44-byte header and the
// samples, nothing else.
#ifndef ORUM_WAV_H
#define ORUM_WAV_H

#include <cstdint>

constexpr unsigned WAV_HEADER_SIZE = 44;

// The data size that a file of `size` sample bytes gets: whole samples of
// `bits` / 8 bytes.
uint32_t wav_data_size(uint32_t size, uint16_t bits);

// Fills the 44 header bytes at `buf` for `size` sample bytes.
void wav_header(uint8_t* buf, uint32_t size, uint32_t rate, uint16_t bits, uint16_t channels);

// Writes `data` as the WAV file `name`, replacing a file of that name, and
// prints "done > NAME".  Returns ST_OK, ST_BAD_ARG (bits not 8 or 16, a
// missing pointer, or a zero size, rate or channel count) or ST_WRITE_FAIL
// (the file could not be written in full; an earlier file stays as it was).
int wav_out(const char* name, const void* data, uint32_t size, uint32_t rate, uint16_t bits,
            uint16_t channels);

#endif
