// What both batches share: the path buffer that holds first the search
// pattern and then, file by file, the drive root and the file's name; the
// loop over the files found; reading a file whole and writing its samples;
// and the result line printed for each file.
#ifndef ORUM_BATCH_H
#define ORUM_BATCH_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "extract/find_handle.h"
#include "util/status.h"

// The drive root (3 bytes), a found name (up to 259) and the zero.
constexpr size_t BATCH_PATH_SIZE = 3 + 259 + 1;

struct batch_path {
    char text[BATCH_PATH_SIZE];
};

// "X:\WILDCARD" with the drive letter as typed.
void make_pattern(batch_path* path, char drive, const char* wildcard);

// Back to the drive root "X:\".
void cut_to_root(batch_path* path);

// Appends `name` to the drive root in `path`, a buffer of BATCH_PATH_SIZE
// bytes; a name that would not fit is cut short.
void append_name(char* path, const char* name);

// Reports `status` under `tag` and prints "Success > NAME" or
// "Failure > NAME", then flushes, so that each line shows as its file ends.
void report_result(int status, const char* tag, const char* name);

// Appends `name` to the drive root in `path` and reads the whole file, `size`
// bytes, into `buffer`.  Returns ST_OK or ST_FAILED (already reported).
int read_whole(char* path, const char* name, uint8_t* buffer, uint32_t size);

// Turns `len` bytes of big-endian samples little-endian in place and writes
// them as the WAV file `out_name`.  Returns ST_OK or ST_FAILED (already
// reported); nothing is written when the swap fails.
int write_samples(const char* out_name, uint8_t* samples, uint32_t len, uint32_t rate);

// Runs `convert(path, name, size)` for every file of the disc root that
// matches `wildcard` and prints each result under `tag`; `opening`, if
// given, is printed once the search has found a file.  Returns ST_OK after
// the last file; ends the program with status -1 when nothing matches.
template <typename Convert>
int for_each_disc_file(char drive, const char* wildcard, const char* tag, const char* opening,
                       Convert convert)
{
    batch_path path;
    make_pattern(&path, drive, wildcard);
    find_entry entry;
    find_handle search(path.text, &entry);
    if (!search) {
        std::exit(errormes(ST_NO_FILE, nullptr));
    }
    if (opening) {
        con_text(opening);
    }
    do {
        cut_to_root(&path);
        int status = convert(path.text, entry.name, entry.size);
        report_result(status, tag, entry.name);
    } while (search.next(&entry));
    return ST_OK;
}

#endif
