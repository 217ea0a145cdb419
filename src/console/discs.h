// Running what the command line asks for on its discs: one disc as it
// always was, into DIR itself; several, each into a folder of its own
// inside DIR, in the order given, every one tried whatever the one before
// gave; the dialogue, the batches without a question, or the listing.
#ifndef ORUM_DISCS_H
#define ORUM_DISCS_H

#include <string>

#include "console/cli.h"

// The folder that the WAV files of `disc` go into when several discs are
// named: the last part of its name without the extension ("disc1" of
// "disc1.cue", "sr0" of "/dev/sr0", "D" of "D:"); "" when it has none.
std::string disc_folder_name(const std::string& disc);

// Runs `o` (a command line to run) and returns the exit status: the worst
// of its discs.
int run_discs(const cli_options& o);

#endif
