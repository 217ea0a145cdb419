// The console dialogue: title, drive prompt, menu, hand-off to a batch.
#ifndef ORUM_DIALOGUE_H
#define ORUM_DIALOGUE_H

#include "extract/batch.h"

// Runs the whole dialogue once, counts each file in `tally` and returns
// the batch's status (BATCH_STOPPED, reported, for an answer refused).
int run_dialogue(batch_tally* tally);

// The dialogue without the drive question, on `disc`: title, menu, batch;
// `*quit` is set on the answer 0.  For the fourth disc (`disc4`, given by
// --disc4) the disc question is not asked: the option answered it.
int run_dialogue_on(const batch_disc& disc, bool disc4, batch_tally* tally, bool* quit);

// The title and the drive question alone: the letter answered, or 0 once
// the drive message has been printed, for an answer that is no letter or
// that is a path (whose way out, the command line, is told).
char ask_drive();

// The title lines that open every dialogue, the empty line included.
void print_title();

#endif
