// The EPK batch: every voice of every E???.EPK movie file in the disc root
// becomes a numbered WAV file in the current folder.
#ifndef ORUM_EPK_BATCH_H
#define ORUM_EPK_BATCH_H

#include <cstdint>

// Extracts the voices of one movie file: `path` holds the drive root and
// gets `name` appended; `name` is cut to its base name in place once the
// file's start has been read.  The voices are written as the file is read,
// a window of it at a time; a file cut short fails before any is written.
// Returns ST_OK, ST_FAILED (already reported) or
// ST_NO_MEMORY; the reason of a failure is noted for the batch.
int dec_epk(char* path, char* name, uint32_t size);

// Extracts every movie file on `drive`; returns ST_OK when every one gave
// its voices, BATCH_FILES_FAILED when one failed (a movie file without a
// voice included).  Ends the program with status -1 when no file matches.
int dec_epk_all(char drive);

#endif
