// What the tool tells a person on standard error, beside the console's own
// messages: one line "orum-voice: WHAT" each, names shown safely.
#ifndef ORUM_TELL_H
#define ORUM_TELL_H

#include <string>

// The data `bytes` (a name, an answer) as a line of standard error may show
// it: in UTF-8 as the system's names turn into it, and a control byte, which
// would move the cursor or retitle the terminal, as '?'.
std::string shown(const std::string& bytes);

// Writes "orum-voice: " `line` and a newline on standard error, after
// everything written to the console so far; each reason that reason_of()
// packed into the line in the language chosen (disc/messages.h).
void tell(const std::string& line);

// A hint, a way out: told as tell() does, but for a disc that has had its
// hint already, so that a person meets one way out, not two that disagree.
void tell_hint(const std::string& line);

// True once a hint has been told for the disc at hand; hints_forget() begins
// the next disc.
bool hint_told();
void hints_forget();

// The command line that a hint gives for another disc (UTF-8): the words
// that hints_command_before() last set, "orum-voice " until then, and
// `disc` as a command line gives it (quoted where a shell would take it
// apart).  The console sets them to the run's own options, so that the
// command told does what the one typed did.
std::string hint_command(const std::string& disc);
void hints_command_before(const std::string& words);

#endif
