// What both batches share: the path buffer that holds first the search
// pattern and then, file by file, the drive root and the file's name; and
// the result line printed for each file.
#ifndef ORUM_BATCH_H
#define ORUM_BATCH_H

#include <cstddef>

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

#endif
