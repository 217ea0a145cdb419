// orum-voice: the voices of "ORUM -Vendrasil RPG-" from its disc, as WAV.
#include "console/dialogue.h"

int main()
{
    return run_dialogue();
}
