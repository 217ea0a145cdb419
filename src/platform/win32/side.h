// What the files of the Windows side share: text turned between UTF-8, the
// ANSI code page and UTF-16 (text.cpp), the folder test (files.cpp), and the
// temporary file that a Ctrl+C removes (stop.cpp).  Only src/platform/win32/
// includes this.
#ifndef ORUM_PLATFORM_WIN32_SIDE_H
#define ORUM_PLATFORM_WIN32_SIDE_H

#include <windows.h>

#include <string>

// ---- text.cpp ----------------------------------------------------------------

std::wstring to_wide(const std::string& text, UINT code_page);

// `text` in `code_page`; false when a character has no place there.
bool from_wide(const wchar_t* text, UINT code_page, std::string* out);

// The file `name` (ANSI, as the search gave it) of the disc folder.
std::wstring in_disc_folder(const char* name);

// The system's message for the error `code`, without its line end.
std::string system_reason(DWORD code);

// ---- console.cpp -------------------------------------------------------------

// Ends the console's line with a newline when the last text on it, such as
// a prompt, left it open; for the stop handler, on its own thread.
void end_console_line();

// ---- files.cpp ---------------------------------------------------------------

bool is_folder_w(const std::wstring& path);

// ---- stop.cpp ----------------------------------------------------------------

// Creates a fresh temporary file beside `name` and makes it the one that a
// Ctrl+C removes; returns its handle.
HANDLE begin_temp(const std::string& name, std::string* temp);

// Returns at once, unless a Ctrl+C is being handled: then never, as the
// handler ends the tool.  For a write to the temporary file that failed,
// before its failure is told.
void wait_if_stopping();

// Closes the temporary file and gives it the name `name` when `ok`, else
// removes it; true when it has the name (else the reason is kept).
bool finish_temp(HANDLE h, const std::string& temp, const char* name, bool ok);

// Notes that the folder `path` (absolute) was made for the output of this
// run: when the run ends, by its end or by a Ctrl+C, the folders made that
// it left empty are removed again, the last made first.
void note_made_folder(const std::wstring& path);

#endif
