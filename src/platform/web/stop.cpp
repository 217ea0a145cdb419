// Stopping on the web: the page stops the worker that runs the tool, which
// ends at once; a WAV file not finished then was never handed to the page.
#include "platform/platform.h"

void catch_stop()
{
    // Nothing to catch: a stopped worker leaves no temporary file.
}
