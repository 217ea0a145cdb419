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
// everything written to the console so far.
void tell(const std::string& line);

#endif
