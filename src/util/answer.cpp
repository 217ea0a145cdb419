#include "util/answer.h"

#include "platform/platform.h"

int get_answer()
{
    con_flush();
    int answer = con_getc();
    for (int c = con_getc(); c != '\n' && c != CON_EOF; c = con_getc()) {
    }
    return answer;
}
