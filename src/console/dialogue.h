// The console dialogue: title, drive prompt, menu, hand-off to a batch.
#ifndef ORUM_DIALOGUE_H
#define ORUM_DIALOGUE_H

// Flushes the console, reads one line and returns its first byte (0-255),
// or CON_EOF when the input is exhausted.  The rest of the line is read and
// dropped; at least one more byte is always read, so an empty line also
// uses up the line after it.
int get_answer();

// Runs the whole dialogue once and returns the exit status.
int run_dialogue();

#endif
