// What a movie file holds, without writing a thing: its voices' sample rate
// and the length of each voice, found by the same walk over its chunks that
// the EPK batch makes, a window of the file at a time.
#ifndef ORUM_EPK_SCAN_H
#define ORUM_EPK_SCAN_H

#include <cstdint>
#include <vector>

struct epk_voices {
    // The rate field of the file (bytes 8 and 9); 0 in a file too short to
    // hold it.  The batch writes no voice of a file whose rate is 0.
    uint32_t rate = 0;
    // The sample bytes gathered for each voice, in file order: the k-th is
    // NAME_kk.WAV.  Its WAV file holds them rounded down to whole samples
    // (16-bit); a voice of fewer than 2 bytes (cut by the end of the file)
    // gets no WAV file, and the batch stops there.
    std::vector<uint64_t> lengths;

    // The sample bytes of all voices together, as gathered.
    uint64_t total() const;
};

// Walks the movie file at `path` (a drive path, as the search gives its
// root, and its name), listed as `size` bytes, and fills `out`.  Returns
// ST_OK; ST_NO_MEMORY for a size of 0 (an empty file, a folder) or when the
// window cannot be had; ST_NOT_FOUND when the file cannot be opened;
// ST_READ_FAIL when it is shorter than listed.  Prints nothing:
// file_last_reason() tells why a read failed.
int epk_scan(const char* path, uint64_t size, epk_voices* out);

#endif
