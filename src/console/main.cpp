// orum-voice: the voices of "ORUM -Vendrasil RPG-" from its disc, as WAV.
#include "console/cli.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    catch_stop();
    return run_cli(cmd_args(argc, argv));
}
