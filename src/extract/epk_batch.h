// The EPK batch: every voice of every E???.EPK movie file in the disc root
// becomes a numbered WAV file in the current folder.
#ifndef ORUM_EPK_BATCH_H
#define ORUM_EPK_BATCH_H

#include <cstdint>

#include "extract/batch.h"

// Extracts the voices of one movie file: `path` holds the drive root and
// gets `name` appended; `name` is cut to its base name in place once the
// file's start has been read.  The voices are written as the file is read,
// a window of it at a time; a file cut short fails before any is written.
// Returns ST_OK, ST_FAILED (already reported) or
// ST_NO_MEMORY; the reason of a failure is noted for the batch.
int dec_epk(char* path, char* name, uint64_t size);

// The same for the `voice`-th voice of the file alone (from 1), written as
// dec_epk writes it, NAME_kk.WAV; the walk stops once it is written.  A
// file with fewer voices fails, its reason noted.
int dec_epk_voice(char* path, char* name, uint64_t size, int voice);

class chunk_source;

// dec_epk with the file's bytes read by `in` in place of the disc's file;
// `path` is only given `name`.  The seam by which a test hands it a movie
// file too big to build.
int dec_epk_read_by(chunk_source& in, char* path, char* name, uint64_t size);

// The wildcard by which a disc's movie files are found.
constexpr const char* EPK_WILDCARD = "E???.EPK";

// Extracts every movie file of `disc` and counts each in `tally`; returns
// ST_OK when every one gave its voices, BATCH_FILES_FAILED when one failed
// (a movie file without a voice included), BATCH_STOPPED (reported) when no
// file matches.  One movie file named alone is extracted whatever its name,
// with a line on standard error when a disc's search would pass it over.
int dec_epk_all(const batch_disc& disc, batch_tally* tally);

#endif
