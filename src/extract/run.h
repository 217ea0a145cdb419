// A run of the batches without a question: what a command line or a page
// that has its answers already calls, one disc at a time.
#ifndef ORUM_RUN_H
#define ORUM_RUN_H

#include <cstdint>

#include "extract/batch.h"

// The batches a run does: the menu's 1, its 2, or both (the movies first,
// in the menu's order).
enum class batch_choice { movie, pcm, both };

// Runs the batches of `choice` on `disc`, the PCM files at `rate`, and
// counts each file in `tally`.  Of one voice file named alone only the
// batch of its kind runs when both are chosen.  Returns the worse of the
// batches' statuses: ST_OK, BATCH_FILES_FAILED or BATCH_STOPPED.
int run_batches(const batch_disc& disc, batch_choice choice, uint32_t rate, batch_tally* tally);

#endif
