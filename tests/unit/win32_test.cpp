// The Windows side's own pieces: how console output is cut for its
// conversion, when the console window waits for Enter, the prompt that it
// shows, and which names of an image the search lists.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <string>

#include "disc/messages.h"
#include "platform/os.h"
#include "support.h"

namespace {

constexpr unsigned k_sjis = 932;
constexpr unsigned k_utf8 = 65001;

struct piece_case {
    const char* what;
    std::string text;
    unsigned cp;
    int piece;
};

TEST(ConsolePiece, EndsOnAWholeCharacterOrAfterANewline)
{
    const std::string ascii(CONSOLE_PIECE_MAX + 10, 'a');
    // ゲ, a Shift_JIS pair whose second byte is also a lead byte.
    const std::string ge = "\x83\x51";
    // 終, three bytes in UTF-8; 🎵, four.
    const std::string owari = "\xe7\xb5\x82";
    const std::string note = "\xf0\x9f\x8e\xb5";
    const piece_case cases[] = {
        {"short", "done > ", k_sjis, 7},
        {"up to a newline", "ab\ncd", k_sjis, 3},
        {"a lone newline", "\n", k_sjis, 1},
        {"long ascii", ascii, k_sjis, CONSOLE_PIECE_MAX},
        {"a pair on the limit", std::string(CONSOLE_PIECE_MAX - 1, 'a') + ge + "b", k_sjis,
         CONSOLE_PIECE_MAX - 1},
        {"a pair before the limit", std::string(CONSOLE_PIECE_MAX - 2, 'a') + ge + "b", k_sjis,
         CONSOLE_PIECE_MAX},
        {"pairs only",
         [&] {
             std::string s;
             for (int i = 0; i < CONSOLE_PIECE_MAX; ++i) {
                 s += ge;
             }
             return s;
         }(),
         k_sjis, CONSOLE_PIECE_MAX},
        {"a lead byte at the end", "ab\x83", k_sjis, 3},
        {"a newline after a pair on the limit", std::string(CONSOLE_PIECE_MAX - 2, 'a') + ge + "\n",
         k_sjis, CONSOLE_PIECE_MAX + 1},
        {"utf-8 on the limit", std::string(CONSOLE_PIECE_MAX - 2, 'a') + owari, k_utf8,
         CONSOLE_PIECE_MAX - 2},
        {"four bytes of utf-8 on the limit", std::string(CONSOLE_PIECE_MAX - 3, 'a') + note, k_utf8,
         CONSOLE_PIECE_MAX - 3},
    };
    for (const piece_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console_piece_length(c.text.c_str(), c.cp), c.piece);
    }
}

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
        SCOPED_TRACE(testing::Message()
                     << c.processes << " " << c.input_is_console << " " << c.output_is_console);
        EXPECT_EQ(keeps_window_open(c.processes, c.input_is_console, c.output_is_console), c.waits);
    }
}

TEST(ClosingPrompt, IsAnEmptyLineAndTheTextInShiftJis)
{
    std::string out = console_of([] { print_closing_prompt(); });
    EXPECT_EQ(out, "\n" + sjis("CLOSING_PROMPT"));
}

// A name of an image is listed only when a folder of Windows could hold it:
// "C:X.WAV" made from "C:X.PCM" would be a file on drive C, outside the
// output folder.
TEST(ListedName, OnlyANameThatAWindowsFolderCanHold)
{
    const struct {
        const char* utf8;
        bool listed;
    } cases[] = {
        {"A.PCM", true},     {"low.pcm", true},   {"A B.PCM", true},   {"C:X.PCM", false},
        {"AB:C.PCM", false}, {"A*.PCM", false},   {"A?.PCM", false},   {"A\".PCM", false},
        {"A<.PCM", false},   {"A>.PCM", false},   {"A|.PCM", false},   {"A\x01.PCM", false},
        {"\x1f.PCM", false}, {"CON.PCM", false},  {"con.pcm", false},  {"NUL", false},
        {"AUX .PCM", false}, {"COM1.PCM", false}, {"lpt9.PCM", false}, {"CONIN$.PCM", false},
        {"CONE.PCM", true},  {"COM.PCM", true},   {"COM10.PCM", true}, {"XCON.PCM", true},
    };
    for (const auto& c : cases) {
        std::string name = "unchanged";
        std::string why;
        EXPECT_EQ(os_listed_name(c.utf8, &name, &why), c.listed) << c.utf8;
        if (c.listed) {
            EXPECT_EQ(name, c.utf8);
        } else {
            EXPECT_EQ(reason_text(why, msg_lang::en),
                      "no folder of Windows can hold a file of this name")
                << c.utf8;
        }
    }
}

}  // namespace
