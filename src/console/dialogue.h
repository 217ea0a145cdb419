// The console dialogue: title, drive prompt, menu, hand-off to a batch.
#ifndef ORUM_DIALOGUE_H
#define ORUM_DIALOGUE_H

// Runs the whole dialogue once and returns the exit status.
int run_dialogue();

// The dialogue without the drive question: the disc is already on drive
// `drive`.
int run_dialogue_on(char drive);

// The title lines that open every dialogue, the empty line included.
void print_title();

#endif
