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
    std::string why;
    if (answer == CON_EOF) {
        why = reason_of(msg::answer_input_ended, {what.prompt, what.choices});
    } else if (typed.empty()) {
        why = reason_of(msg::answer_empty, {what.prompt, what.takes});
    } else {
        why = reason_of(msg::answer_refused, {shown(typed), what.prompt, what.takes});
    }
    // A prompt whose words are not yet the table's is refused in English,
    // so that no line mixes the two languages.
    if (reason_language(what.prompt, msg_lang::ja) == msg_lang::en) {
        why = reason_text(why, msg_lang::en);
    }
    tell(why);
}
