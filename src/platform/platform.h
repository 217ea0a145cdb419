// The operating system behind one small interface: console input, the
// directory search on the disc, reads of a file at an offset, and the
// replacing write of a WAV file in pieces.  Nothing else in the tool
// includes an OS header.  Its rooms, the same file names in posix/ and win32/:
//   console.cpp  the screen, a pipe or a file         search.cpp   the directory search
//   files.cpp    reads, the disc's files and paths    replace.cpp  the replacing write
//   stop.cpp     Ctrl+C or a signal, temp file gone
//   args.cpp     command line, output folder; posix/drive.cpp drive map; win32/text.cpp UTF-16
//   common.cpp   both sides; disc_drive.cpp the disc named; out_folder.cpp the output
//   folder; hints.cpp when a search finds nothing; os.h, */side.h the inner headers
#ifndef ORUM_PLATFORM_H
#define ORUM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/messages.h"

// ---- command line ----------------------------------------------------------

// The arguments after the program's name, as UTF-8 (on Windows read from
// the system's Unicode command line, so names in any script arrive whole).
std::vector<std::string> cmd_args(int argc, char** argv);

// ---- console -------------------------------------------------------------

// Every line the tool prints goes through these two, in two kinds.  The
// tool's own text (prompts, menu, messages, "done > ", "Success > ", ...)
// is given as its Shift_JIS bytes; data (file names, paths, name tags,
// numbers) as the bytes that it is.  Into a pipe or a file both go out
// unchanged; a screen that shows another encoding gets each converted the
// way it needs (the text from code page 932, the data from the system's own
// code page on Windows, untouched on POSIX).
void con_text(const char* sjis);
void con_data(const char* bytes);

// Puts everything written so far on the screen (or into the pipe).
void con_flush();

// Writes `utf8` to standard error: the command line's complaints.  Its
// bytes go out as they are, but for a Windows console window, which shows
// them as the UTF-8 that they are.
void con_error(const char* utf8);

// The same for a line in `lang`.  A line in Japanese goes out in the
// encoding that a reader of the stream expects: on POSIX the terminal's,
// into a pipe or a file the one that the locale's name gives; on Windows
// into a pipe or a file the ANSI code page.  A character that the encoding
// cannot hold goes out as '?'.  A line in English as con_error() writes it.
void con_error_in(const char* utf8, msg_lang lang);

// The tool's added text for standard output (--help) in `lang`: a text in
// English as con_text() writes it; one in Japanese in the encoding that a
// reader of standard output expects, by the rules of con_error_in().
void con_text_in(const char* utf8, msg_lang lang);

// The language that the system asks the texts for people in: on POSIX the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; on
// Windows the user's interface language; on the page the language that it
// last set through orum_set_language().
msg_lang os_language();

// The tool's answer is all that it prints (--help, --version): it ends
// without the closing pause of a console window of its own (Windows).
void con_never_wait();

// Data (a name as the search gives it, an answer as typed) as UTF-8, for a
// line of con_error: unchanged on POSIX, where a name is the bytes that it
// is; from the ANSI code page on Windows.
std::string data_utf8(const std::string& bytes);

// The input value that stands for "no more input".
constexpr int CON_EOF = -1;

// Next byte of standard input, 0-255, read as text: every carriage return
// is dropped, and a Ctrl+Z byte (0x1A) or end of file ends the input for
// good.  Returns CON_EOF from then on.
int con_getc();

// ---- stopping ---------------------------------------------------------------

// From now on a stop (Ctrl+C, Ctrl+Break or the console window closed on
// Windows; SIGINT, SIGTERM or SIGHUP on POSIX) ends the tool at once with
// the status that the system gives it, and leaves no temporary file of a
// WAV file behind; on Windows a prompt's line is ended first.  Once is
// enough: main calls it first thing, out_open too.
void catch_stop();

// ---- directory search -----------------------------------------------------

// One result of the search: the name without directory, the size (0 for a
// folder; a file of an image holds less than 4 GiB, one of a folder may hold
// more), and whether it is a folder.
struct find_entry {
    char name[260];
    uint64_t size;
    bool folder;
};

struct find_search;  // opaque search handle

// Start a search for `pattern`, a drive root and a wildcard ("d:\*.PCM");
// "*" and "?" match letters without regard to case.  Returns the handle
// and fills `first`, or returns nullptr when nothing matches or the search
// cannot be made.
find_search* find_first(const char* pattern, find_entry* first);

// True when the search for `wildcard` ("*.PCM") would find the name `name`.
bool find_matches(const char* wildcard, const char* name);

// Next match; false when the search has no more.
bool find_next(find_search* search, find_entry* next);

// End the search and free the handle (null is allowed).
void find_close(find_search* search);

// ---- the disc named on the command line ------------------------------------

// Makes `disc` the disc that the drive paths stand for: a folder (the
// disc's root), on Windows a drive (D: or D:\ ), an ISO 9660 image, a raw
// image of 2352- or 2448-byte sectors, or a CUE sheet naming one, told apart
// by their content.  An image is opened once, read-only, and read directly.
// Gives the drive letter that the batches are to use; false, with the
// reason in `why`, when `disc` is none of these.
bool disc_select(const char* disc, char* letter, std::string* why);

// One voice file named as the disc: when `disc` is a file (no folder)
// whose name ends in .PCM or .EPK, makes its folder the disc, as
// disc_select does, gives that folder's drive letter and fills `entry` as
// the search there gives the file; returns voice_pick::picked.  Returns
// voice_pick::none when `disc` is no such file (it may be a rip), and
// voice_pick::failed, with the reason, when its folder cannot be had.
enum class voice_pick { none, picked, failed };
voice_pick voice_file_select(const char* disc, char* letter, find_entry* entry, std::string* why);

// The last part of `path` as the command line gives it, without the
// separators that end it: "ORUM_1" of "/media/u/ORUM_1/"; on Windows '\'
// and a drive's colon end a part too.  "" when there is none ("/").
std::string path_last_part(const std::string& path);

// True, with its letter, when `disc` is written as a drive: "D:", "D:\"
// or "D:/", either case; on POSIX it stands for the drive of the answer d.
bool is_drive_written(const std::string& disc, char* letter);

// Makes the folder `dir` with its parents when missing and makes it the
// current folder, where the WAV files go; false, with the reason, when it
// cannot be had.
bool out_folder_enter(const char* dir, std::string* why);

// The current folder, absolute, as UTF-8 (on Windows from the system's
// Unicode name); "" when the system cannot tell it.
std::string current_folder();

// ---- files ----------------------------------------------------------------

enum : int {
    PLAT_OK = 0,
    PLAT_NO_OPEN = -1,    // the file could not be opened for reading
    PLAT_FAILED = -2,     // the file could not be written in full
    PLAT_NO_MEMORY = -3,  // no memory for the buffer that the file is read through
};

// Open `path` for reading raw bytes, seek to `offset` from its start, read
// up to `count` bytes into `buf`, close it.  `*got` receives the number of
// bytes read.  A DOS drive path ("d:\NAME") is looked up on that drive.
// PLAT_NO_MEMORY, with the reason kept, where a file of an image of raw
// sectors cannot be given the buffer that they are read through.
int file_read_at(const char* path, uint64_t offset, void* buf, size_t count, size_t* got);

// A file of the disc held open for the reads of one walk over it, so that
// it is opened once, not once a piece.  in_open never fails: a file that
// cannot be opened makes every in_read_at give PLAT_NO_OPEN, with the reason,
// as file_read_at does.  in_read_at is file_read_at on the open file.
struct in_file;  // opaque
in_file* in_open(const char* path);
int in_read_at(in_file* in, uint64_t offset, void* buf, size_t count, size_t* got);
void in_close(in_file* in);

// The file of `path` held open while this lives.
class in_reading {
public:
    explicit in_reading(const char* path) : in_(in_open(path)), path_(path) {}
    ~in_reading() { in_close(in_); }
    in_reading(const in_reading&) = delete;
    in_reading& operator=(const in_reading&) = delete;

    int read_at(uint64_t offset, void* buf, size_t count, size_t* got)
    {
        return in_read_at(in_, offset, buf, count, got);
    }
    // The path as it was given, for the messages.
    const char* path() const { return path_; }

private:
    in_file* in_;
    const char* path_;
};

// The reason told when a file cannot be given a buffer of `room` bytes to
// read it by.
std::string no_memory_reason(size_t room);

// The replacing write of a WAV file, in pieces.  out_open makes a temporary
// file beside the target `name` (on Linux an unnamed one where the file
// system allows), out_write appends to it, and out_commit gives it the
// target's name once every byte is written; out_abort, or any failure on the
// way, removes it, and an earlier file of that name stays as it was.  One
// file is written at a time: a stop (catch_stop) removes that one.
struct out_file;  // opaque

// The temporary file of `name`; nullptr, with the reason kept, when it cannot
// be made.
out_file* out_open(const char* name);

// Appends `len` bytes; false, with the reason kept, when they cannot all be
// written.  Once a write has failed every later one fails.
bool out_write(out_file* out, const void* bytes, size_t len);

// Writes `len` bytes over those already written from byte `at` (a header
// whose sizes are known only at the end); later out_write calls still append.
bool out_write_at(out_file* out, uint64_t at, const void* bytes, size_t len);

// Gives the file its target's name and frees `out`: PLAT_OK, or PLAT_FAILED,
// with the reason kept, when a write or the naming failed (the temporary file
// is then removed).
int out_commit(out_file* out);

// Removes the temporary file and frees `out` (null is allowed); the reason of
// an earlier failure stays.
void out_abort(out_file* out);

// The temporary file of a replacing write, removed unless committed, on
// every path.
class out_replacing {
public:
    // No file at all for a null `name`.
    explicit out_replacing(const char* name) : out_(name ? out_open(name) : nullptr) {}
    ~out_replacing() { out_abort(out_); }
    out_replacing(const out_replacing&) = delete;
    out_replacing& operator=(const out_replacing&) = delete;

    explicit operator bool() const { return out_ != nullptr; }
    bool write(const void* bytes, size_t len) { return out_write(out_, bytes, len); }
    bool write_at(uint64_t at, const void* bytes, size_t len)
    {
        return out_write_at(out_, at, bytes, len);
    }
    int commit()
    {
        out_file* out = out_;
        out_ = nullptr;
        return out_commit(out);
    }

private:
    out_file* out_;
};

// Why the last file_read_at or replacing write fell short (the file could
// not be opened, read fewer bytes than asked for, or could not be written): the
// system's own words where it gave any, in English where it can, else the
// tool's; "" after a call that went in full.
const char* file_last_reason();

// ---- when a search finds nothing ---------------------------------------------

// For a person, when drive `letter` has no folder behind it: where it was
// looked for and the way out, without "orum-voice: "; on POSIX also when
// its folder cannot be read, and why.  "" when it has one that can be
// read, or when a disc is named on the command line.
std::string drive_absent(char letter);

// A folder of the disc's root, one level down (no further), that holds
// files matching a wildcard.
struct folder_below {
    std::string name;         // as the system shows it
    unsigned long count = 0;  // the files in it that match
    bool in_image = false;    // it lies in an image, not in a folder of the system
};

// The first folder of the root of drive `letter`, in the order of the
// search, that holds files matching `wildcard`; false when none does.
bool find_below_root(char letter, const char* wildcard, folder_below* out);

// The disc behind drive `letter` as a line of standard error names it,
// shown (shown_name) and ready for a reason's parameter: the DISC as it was
// typed on the command line, else "drive D:" and, on POSIX, the folder that
// stands for it.
std::string disc_shown(char letter);

// The path to type on the command line (UTF-8) for the folder `sub` (as
// the search gives names) of the root of drive `letter`; "" when the disc is
// an image, whose folders the system cannot name.
std::string disc_subfolder_path(char letter, const std::string& sub);

// True when `typed` (bytes as a person typed them) names a file or a
// folder of the system.
bool path_exists(const std::string& typed);

#endif
