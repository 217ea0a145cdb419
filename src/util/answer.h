// The one rule by which every prompt of the tool reads its answer.
#ifndef ORUM_ANSWER_H
#define ORUM_ANSWER_H

#include <string>

#include "disc/messages.h"

// Puts the prompt on the screen, reads one line and returns its first byte
// (0-255), '\n' for an empty line, or CON_EOF when the input is exhausted.
// The rest of the line is read and dropped; an empty line uses up only
// itself, so that the answer typed after it is read by the next prompt.
int get_answer();

// The same, and `typed` receives the bytes read for the answer but the
// line ends, up to ANSWER_KEPT of them: what the person typed.
constexpr unsigned ANSWER_KEPT = 1024;
int get_answer(std::string* typed);

// What a prompt takes, for the line of standard error that refuses another
// answer: its name, the answers in short ("1, 2 or 0"), and each with its
// meaning ("1: the movie files, ..."), as entries of the table.
struct prompt_answers {
    msg prompt;
    msg takes;
    msg choices;
};

// Tells on standard error why `answer` (as get_answer gave it, `typed` the
// line) is refused: what was typed, shown safely, or that the input ended,
// and what the prompt takes.
void refuse_answer(int answer, const std::string& typed, const prompt_answers& what);

#endif
