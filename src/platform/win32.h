// The Windows side's own pieces that its tests reach: how console output is
// cut for its conversion, the decision behind the closing pause and the
// pause's prompt.  Only win32/console.cpp and its tests include this.
#ifndef ORUM_PLATFORM_WIN32_H
#define ORUM_PLATFORM_WIN32_H

// The most bytes that are turned into UTF-16 for the console at a time.
constexpr int CONSOLE_PIECE_MAX = 256;

// The bytes of the next piece of `p` (text in code page `cp`) to convert for
// the console: whole characters, so that no Shift_JIS pair or UTF-8
// sequence is ever split between two conversions, at most
// CONSOLE_PIECE_MAX bytes, ending after a newline if one comes first.
int console_piece_length(const char* p, unsigned cp);

// True when the tool should wait for Enter before it ends: it is the only
// process of its console (a window opened for it, as from Explorer) and
// both standard input and output are that console.  Started from cmd.exe
// the console counts two processes; redirected, one of the two is no
// console.
bool keeps_window_open(unsigned long console_processes, bool input_is_console,
                       bool output_is_console);

// Prints an empty line and the prompt to press Enter, through the writer.
void print_closing_prompt();

#endif
