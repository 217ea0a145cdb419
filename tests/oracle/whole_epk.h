// The movie batch as it was when each movie file was read whole into one
// buffer and every voice gathered into its front: kept beside the tests as
// the oracle that the streaming gatherer must agree with, byte for byte.
#ifndef ORUM_WHOLE_EPK_H
#define ORUM_WHOLE_EPK_H

#include <cstddef>
#include <cstdint>

// Gathers the voice whose head's payload starts at offset `src` of the
// image `dst` of `end` bytes into the front of that same buffer; `*len`
// receives the number of sample bytes.  Returns the offset where the search
// for the next voice goes on: the head that ended this voice, the byte after
// its tail, or `end`.  Nothing is read past `end`.
size_t get_voice(uint8_t* dst, size_t end, size_t src, uint32_t* len);

// dec_epk with the whole file in one buffer: the same console lines and
// status, and the same WAV files.
int whole_dec_epk(char* path, char* name, uint32_t size);

#endif
