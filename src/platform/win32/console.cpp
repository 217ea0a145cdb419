// Windows console output: the C runtime's bytes into a pipe or a file, the
// text as UTF-16 in a console window; and the pause before a window of the
// tool's own closes.
//
// Into a pipe or a file the console output is the C runtime's, in text
// mode: "\n" goes out as CR LF.  A console window gets the text as UTF-16
// through WriteConsoleW.  Typed input is always the C runtime's: a CR LF
// typed reaches the tool as "\n".
//
// Whether standard output is a console is decided once, at the first line.
// On a console each piece is turned into UTF-16 from the code page it is in
// (the tool's text from 932, data such as the names that FindFirstFileA
// gives from the ANSI code page), so the window shows Japanese whatever its
// own code page.  Whatever the C runtime still holds for standard output is
// flushed before each direct write, so the order stays as printed.
#include "platform/platform.h"
#include "platform/win32.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Set by con_never_wait: the tool's answer is all that it prints.
bool g_never_wait = false;

// Nonzero while the console's last character is not a newline, as after a
// prompt; read by the stop handler on its own thread.
volatile LONG g_mid_line = 0;

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

unsigned long console_process_count()
{
    DWORD ids[2];
    return GetConsoleProcessList(ids, 2);
}

// Waits for Enter (or the end of input) after the closing prompt; runs as
// the tool ends, on every way out.
void wait_for_enter()
{
    if (g_never_wait) {
        return;
    }
    print_closing_prompt();
    con_flush();
    for (int c = con_getc(); c != '\n' && c != CON_EOF; c = con_getc()) {
    }
}

// Standard output if it is a console, else nullptr.  A console window of the
// tool's own also gets the closing pause.
HANDLE decide_console()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console(out)) {
        return nullptr;
    }
    if (keeps_window_open(console_process_count(), is_console(GetStdHandle(STD_INPUT_HANDLE)),
                          true)) {
        // NOLINTNEXTLINE(cert-err33-c): without it the window closes at once, as before
        std::atexit(wait_for_enter);
    }
    return out;
}

HANDLE console_out()
{
    static const HANDLE console = decide_console();
    return console;
}

// The length of the character at `p` in code page `cp`, 1 to 4 bytes,
// never past the terminating zero.
int char_length(const char* p, UINT cp)
{
    auto lead = static_cast<unsigned char>(p[0]);
    int want = 1;
    if (cp == CP_UTF8) {
        want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    } else if (IsDBCSLeadByteEx(cp, lead)) {
        want = 2;
    }
    int n = 1;
    while (n < want && p[n] != '\0') {
        ++n;
    }
    return n;
}

// Writes `len` bytes of code page `cp` to the console; a newline goes out
// as CR LF, as the C runtime writes it.
void write_piece(HANDLE console, const char* p, int len, UINT cp)
{
    bool newline = len > 0 && p[len - 1] == '\n';
    int text_len = newline ? len - 1 : len;
    WCHAR wide[CONSOLE_PIECE_MAX + 2];
    int units = text_len > 0 ? MultiByteToWideChar(cp, 0, p, text_len, wide, CONSOLE_PIECE_MAX) : 0;
    if (newline) {
        wide[units++] = L'\r';
        wide[units++] = L'\n';
    }
    DWORD wrote = 0;
    WriteConsoleW(console, wide, static_cast<DWORD>(units), &wrote, nullptr);
}

// `utf8` in the ANSI code page, a character that it lacks as '?'.
std::string ansi_marked(const char* utf8)
{
    const std::wstring wide = to_wide(utf8, CP_UTF8);
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                      "?", nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &out[0], n, "?",
                            nullptr);
    }
    out.pop_back();  // the terminating zero
    return out;
}

void con_write(const char* bytes, UINT cp)
{
    HANDLE console = console_out();
    if (!console) {
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fputs(bytes, stdout);
        return;
    }
    std::fflush(stdout);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
    while (*bytes != '\0') {
        int len = console_piece_length(bytes, cp);
        write_piece(console, bytes, len, cp);
        InterlockedExchange(&g_mid_line, bytes[len - 1] != '\n');
        bytes += len;
    }
}

}  // namespace

int console_piece_length(const char* p, unsigned cp)
{
    int n = 0;
    while (p[n] != '\0' && p[n] != '\n') {
        int len = char_length(p + n, cp);
        if (n + len > CONSOLE_PIECE_MAX) {
            break;
        }
        n += len;
    }
    return p[n] == '\n' ? n + 1 : n;
}

bool keeps_window_open(unsigned long console_processes, bool input_is_console,
                       bool output_is_console)
{
    return console_processes == 1 && input_is_console && output_is_console;
}

void print_closing_prompt()
{
    // Enterキーを押すと終了します。
    con_text(
        "\nEnter\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x8f\x49\x97\xb9\x82\xb5\x82\xdc"
        "\x82\xb7\x81\x42");
}

void end_console_line()
{
    if (InterlockedCompareExchange(&g_mid_line, 0, 0) != 0) {
        DWORD wrote = 0;
        WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), L"\r\n", 2, &wrote, nullptr);
    }
}

void con_never_wait()
{
    g_never_wait = true;
}

void con_text(const char* sjis)
{
    con_write(sjis, 932);
}

void con_data(const char* bytes)
{
    con_write(bytes, GetACP());
}

void con_flush()
{
    std::fflush(stdout);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
}

msg_lang os_language()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? msg_lang::ja : msg_lang::en;
}

std::string data_utf8(const std::string& bytes)
{
    std::string out;
    return from_wide(to_wide(bytes, CP_ACP).c_str(), CP_UTF8, &out) ? out : bytes;
}

// The command line's complaints name DISC and DIR in UTF-8, as the Unicode
// command line gave them: a console window gets them as UTF-16, so that a
// Japanese name reads right; redirected, the bytes go out as they are, but
// for a line in Japanese, which goes out in the ANSI code page.
void con_error_in(const char* utf8, msg_lang lang)
{
    console_out();  // a window of its own waits after a complaint too
    static const bool console = is_console(GetStdHandle(STD_ERROR_HANDLE));
    std::fflush(stdout);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
    if (!console) {
        const bool japanese = lang == msg_lang::ja;
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fputs(japanese ? ansi_marked(utf8).c_str() : utf8, stderr);
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fflush(stderr);
        return;
    }
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    while (*utf8 != '\0') {
        int len = console_piece_length(utf8, CP_UTF8);
        write_piece(err, utf8, len, CP_UTF8);
        utf8 += len;
    }
}

// The added text of standard output: a console window gets it as UTF-16;
// redirected, a text in Japanese goes out in the ANSI code page.
void con_text_in(const char* utf8, msg_lang lang)
{
    const bool ansi = !console_out() && lang == msg_lang::ja;
    con_write(ansi ? ansi_marked(utf8).c_str() : utf8, CP_UTF8);
}
