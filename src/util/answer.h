// The one rule by which every prompt of the tool reads its answer.
#ifndef ORUM_ANSWER_H
#define ORUM_ANSWER_H

#include <string>

// Puts the prompt on the screen, reads one line and returns its first byte
// (0-255), or CON_EOF when the input is exhausted.  The rest of the line is
// read and dropped; at least one more byte is always read, so an empty line
// also uses up the line after it.
int get_answer();

// The same, and `typed` receives the bytes read for the answer but the
// line ends, up to ANSWER_KEPT of them: what the person typed.
constexpr unsigned ANSWER_KEPT = 1024;
int get_answer(std::string* typed);

#endif
