// The WAV files that the tool writes: the canonical 44-byte header and the
// samples, nothing else, written in pieces through the replacing write.
#ifndef ORUM_WAV_H
#define ORUM_WAV_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

constexpr unsigned WAV_HEADER_SIZE = 44;

// The most sample bytes that a WAV file holds: whole samples of `bits` / 8
// bytes such that the RIFF size field, the file's size less 8, fits in 32
// bits (4294967258 bytes of 16-bit samples, 4 GiB less the header).
uint32_t wav_data_max(uint16_t bits);

// True when a WAV file holds the whole samples of `size` sample bytes.
bool wav_holds(uint64_t size, uint16_t bits);

// The data size that a file of `size` sample bytes gets: whole samples of
// `bits` / 8 bytes, as many of them as a WAV file holds.
uint32_t wav_data_size(uint64_t size, uint16_t bits);

// Why a WAV file of `size` sample bytes, which it cannot hold, holds only
// the first wav_data_size of them.
std::string wav_too_long(uint64_t size, uint16_t bits);

// Fills the 44 header bytes at `buf` for `size` sample bytes.
void wav_header(uint8_t* buf, uint64_t size, uint32_t rate, uint16_t bits, uint16_t channels);

// A WAV file written as its samples come: the header for the size expected
// first (rewritten at the end when the size turns out otherwise), then the
// samples, little-endian already, piece by piece, as many as a WAV file
// holds.  Nothing is created when the format is refused; the temporary file
// goes away unless finished.
class wav_writer {
public:
    // Opens the temporary file of `name` for `expected` sample bytes.
    wav_writer(const char* name, uint64_t expected, uint32_t rate, uint16_t bits,
               uint16_t channels);

    // Appends `n` sample bytes, or as many of them as the file has room for;
    // after a failure nothing more is written.
    void add(const void* samples, size_t n);

    // Ends the file with `size` sample bytes in all, of which the data size
    // has been added, and gives it its name, then prints "done > NAME".
    // Returns ST_OK, ST_BAD_ARG (bits not 8 or 16, or a zero size, rate or
    // channel count: nothing was created) or ST_WRITE_FAIL: an earlier file
    // of the name stays as it was, or, for more samples than a WAV file holds,
    // the file is given its name with those that it holds, and no line is
    // printed; reason() tells why.
    int finish(uint64_t size);

    // True once a write has failed: nothing more goes to the file.
    bool failed() const { return failed_; }

    // The system's words for a write that failed, "" when it gave none; or
    // wav_too_long.
    const std::string& reason() const { return reason_; }

private:
    bool fail();

    const char* name_;
    uint64_t expected_;
    uint64_t added_ = 0;
    uint32_t rate_;
    uint16_t bits_;
    uint16_t channels_;
    bool refused_;
    out_replacing out_;
    bool failed_ = false;
    std::string reason_;
};

// Writes `data` as the WAV file `name`, replacing a file of that name, and
// prints "done > NAME".  Returns ST_OK, ST_BAD_ARG (bits not 8 or 16, a
// missing pointer, or a zero size, rate or channel count) or ST_WRITE_FAIL
// (the file could not be written in full; an earlier file stays as it was).
int wav_out(const char* name, const void* data, uint32_t size, uint32_t rate, uint16_t bits,
            uint16_t channels);

#endif
