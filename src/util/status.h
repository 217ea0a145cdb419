// Status codes that every routine of the tool returns, and the one routine
// that turns a code into a message on the console.
#ifndef ORUM_STATUS_H
#define ORUM_STATUS_H

enum : int {
    ST_OK = 0,              // success
    ST_FAILED = -1,         // failure, already reported
    ST_PATH_LONG = -101,    // a path is too long
    ST_NAME_LONG = -102,    // a file name is too long
    ST_EXT_LONG = -103,     // an extension is too long
    ST_NO_FILE = -104,      // no file matches the search
    ST_BAD_DRIVE = -105,    // the drive letter is not valid
    ST_NOT_FOUND = -201,    // a file cannot be opened
    ST_UNSUPPORTED = -202,  // a file is of a kind that is not supported
    ST_BAD_ARG = -501,      // an argument or an input is not valid
    ST_NO_MEMORY = -503,    // memory cannot be allocated
    ST_READ_FAIL = -601,    // a file was read short
    ST_WRITE_FAIL = -602,   // a file cannot be created for writing
};

// The Shift_JIS text that the console shows for `code` after "Error!  ",
// or nullptr for a code without one.  For the codes of -200 and below the
// name tag and a newline follow the text.
const char* status_text(int code);

// Reports `code` under the name tag `tag` (or none, nullptr) and returns
// the code itself when it is -1 or above, else -1.
int errormes(int code, const char* tag);

#endif
