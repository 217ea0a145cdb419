// Reading a byte range of a file into a buffer that the caller owns.
#ifndef ORUM_FREAD_CHK_H
#define ORUM_FREAD_CHK_H

#include <cstdint>

class in_reading;

// Reads up to `count` bytes of `path` from byte `offset` into `buffer`.
// With `return_count` set (only its low byte counts) it returns the number
// of bytes read; otherwise ST_OK when exactly `count` bytes came, else
// ST_READ_FAIL.  A missing file is reported here, by its path, and gives -1;
// a file that cannot be given the buffer it is read through gives
// ST_NO_MEMORY, and a null pointer or negative count ST_BAD_ARG.
int fread_chk(const char* path, void* buffer, int return_count, int32_t count, uint64_t offset);

// The same from `file`, held open for the reads of a whole walk.
int fread_chk(in_reading& file, void* buffer, int return_count, int32_t count, uint64_t offset);

#endif
