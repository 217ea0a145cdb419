// The PCM batch: every *.PCM voice file in the disc root becomes a WAV file
// of the same base name in the current folder.
#ifndef ORUM_PCM_BATCH_H
#define ORUM_PCM_BATCH_H

#include <cstdint>

#include "extract/batch.h"

constexpr uint32_t RATE_DISC4 = 18000;
constexpr uint32_t RATE_OTHER = 22050;

// Asks whether the disc is the fourth and returns its voices' rate; another
// answer is told as refused and asked again.  When the input ends before a y
// or an n, reports ST_BAD_ARG under "ask_disc4" and returns -1.
int ask_disc4();

// Converts one voice file: `path` holds the drive root and gets `name`
// appended once the name's length and the buffer have passed.  Returns
// ST_OK, ST_FAILED (already reported), ST_NAME_LONG or ST_NO_MEMORY; the
// reason of a failure is noted for the batch.
int dec_pcm(char* path, char* name, uint64_t size, uint32_t rate);

// Converts every voice file of `disc` at `rate`, without a question, and
// counts each in `tally`; returns ST_OK when every one was converted,
// BATCH_FILES_FAILED when one failed, BATCH_STOPPED (reported) when no file
// matches.
int pcm_batch(const batch_disc& disc, uint32_t rate, batch_tally* tally);

// The disc question, then pcm_batch; BATCH_STOPPED also when the question
// gets no answer.
int dec_pcm_all(const batch_disc& disc, batch_tally* tally);

#endif