// The EPK batch: every voice of every E???.EPK movie file in the disc root
// becomes a numbered WAV file in the current folder.
#ifndef ORUM_EPK_BATCH_H
#define ORUM_EPK_BATCH_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "extract/batch.h"

// Where the voice heads are searched from, in steps of 4 bytes.
constexpr uint32_t EPK_SCAN_START = 11024;

// Where the movie file keeps the rate of its voices: 16 bits, big-endian.
constexpr size_t EPK_RATE_OFFSET = 8;

// The rate of the voices of the movie file `image` of `size` bytes; 0 when
// it is too short to tell.
uint32_t epk_rate(const uint8_t* image, size_t size);

// Gathers the voices of the movie file `image` of `end` bytes one by one
// into the front of the buffer and calls `each(number, len)` with the
// voice's number (from 1) and its sample bytes, until it returns false.
// Returns the number of voices found.
int gather_voices(uint8_t* image, size_t end,
                  const std::function<bool(int number, uint32_t len)>& each);

// Extracts the voices of one movie file: `path` holds the drive root and
// gets `name` appended; `name` is cut to its base name in place once the
// file has been read.  Returns ST_OK, ST_FAILED (already reported) or
// ST_NO_MEMORY; the reason of a failure is noted for the batch.
int dec_epk(char* path, char* name, uint32_t size);

// The wildcard by which a disc's movie files are found.
constexpr const char* EPK_WILDCARD = "E???.EPK";

// Extracts every movie file of `disc` and counts each in `tally`; returns
// ST_OK when every one gave its voices, BATCH_FILES_FAILED when one failed
// (a movie file without a voice included), BATCH_STOPPED (reported) when no
// file matches.  One movie file named alone is extracted whatever its name,
// with a line on standard error when a disc's search would pass it over.
int dec_epk_all(const batch_disc& disc, batch_tally* tally);

#endif