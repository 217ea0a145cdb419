// What a run would write, without writing it: one record per voice file of
// a disc, in the batches' order, read as the batches read them.
#ifndef ORUM_LISTING_H
#define ORUM_LISTING_H

#include <cstdint>
#include <functional>
#include <string>

#include "extract/batch.h"
#include "extract/run.h"

struct voice_record {
    bool movie = false;    // an E???.EPK movie file, else a *.PCM voice file
    std::string name;      // as the batch finds it
    uint64_t size = 0;     // in bytes
    std::string wav;       // PCM: the WAV file's name
    uint32_t voices = 0;   // movie: the number of its voices
    uint32_t rate = 0;     // of the samples
    uint64_t samples = 0;  // PCM: of the WAV; movie: of all its voices
};

// Calls `each` with the record of every voice file of `disc` that the
// batches of `choice` would convert, the PCM files at `rate`; a file that
// would fail gives no record, and its reason goes to standard error, but for
// one with more samples than a WAV file holds, whose record tells what its
// WAV files would hold before its reason.
// Returns ST_OK, BATCH_FILES_FAILED when a file would fail, or
// BATCH_STOPPED (told) when the disc holds no voice file for `choice`.
int list_disc(const batch_disc& disc, batch_choice choice, uint32_t rate,
              const std::function<void(const voice_record&)>& each);

// The record as one line of plain ASCII, its fields parted by tabs and the
// newline included:
//   PCM <name> <size> <WAV name> <seconds>
//   EPK <name> <size> <voices> <rate> <seconds>
// The seconds have six decimals.  In a name, a byte outside printable ASCII,
// and the backslash, are written \xHH.
std::string voice_line(const voice_record& r);

#endif
