// The console dialogue: title, drive prompt, menu, hand-off to a batch.
#ifndef ORUM_DIALOGUE_H
#define ORUM_DIALOGUE_H

// Runs the whole dialogue once and returns the exit status.
int run_dialogue();

#endif
