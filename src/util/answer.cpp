#include "util/answer.h"

#include "disc/messages.h"
#include "platform/platform.h"
#include "util/tell.h"

int get_answer()
{
    return get_answer(nullptr);
}

int get_answer(std::string* typed)
{
    con_flush();
    int answer = con_getc();
    std::string line;
    if (answer != '\n' && answer != CON_EOF) {
        line.push_back(static_cast<char>(answer));
        for (int c = con_getc(); c != '\n' && c != CON_EOF; c = con_getc()) {
            if (line.size() < ANSWER_KEPT) {
                line.push_back(static_cast<char>(c));
            }
        }
    }
    if (typed) {
        *typed = line;
    }
    return answer;
}

void refuse_answer(int answer, const std::string& typed, const prompt_answers& what)
{
    const std::string prompt = reason_of(what.prompt);
    if (answer == CON_EOF) {
        tell(reason_of(msg::answer_input_ended, {prompt, reason_of(what.choices)}));
    } else if (typed.empty()) {
        tell(reason_of(msg::answer_empty, {prompt, reason_of(what.takes)}));
    } else {
        tell(reason_of(msg::answer_refused, {shown(typed), prompt, reason_of(what.takes)}));
    }
}
