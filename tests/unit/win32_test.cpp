// The Windows side's own pieces: when the console window waits for Enter,
// and the prompt that it shows.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

struct window_case {
    unsigned long processes;  // what GetConsoleProcessList counts
    bool input_is_console;
    bool output_is_console;
    bool waits;
};

TEST(KeepsWindowOpen, OnlyAWindowOfItsOwnWaits)
{
    const window_case cases[] = {
        {1, true, true, true},     // started from Explorer
        {2, true, true, false},    // started from cmd.exe
        {3, true, true, false},    // from a script that cmd.exe runs
        {0, true, true, false},    // the count could not be had
        {1, false, true, false},   // answers piped in
        {1, true, false, false},   // output into a file
        {1, false, false, false},  // both redirected
    };
    for (const window_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processes << " " << c.input_is_console << " "
                                        << c.output_is_console);
        EXPECT_EQ(keeps_window_open(c.processes, c.input_is_console, c.output_is_console), c.waits);
    }
}

TEST(ClosingPrompt, IsAnEmptyLineAndTheTextInShiftJis)
{
    std::string out = console_of([] { print_closing_prompt(); });
    EXPECT_EQ(out, "\n" + sjis("CLOSING_PROMPT"));
}

}  // namespace
