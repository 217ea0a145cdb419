// Splitting a disc path into directory, base name and extension.
#ifndef ORUM_FNAME_H
#define ORUM_FNAME_H

#include <cstddef>
#include <string>

// Limits in bytes, the terminating zero not counted.
constexpr int FNAME_PATH_MAX = 255;
constexpr int FNAME_EXT_MAX = 15;
constexpr int FNAME_NAME_MAX = 63;

// Splits `src` at its last backslash byte (0x5C) and its last dot.  Each
// output may be nullptr (not wanted) or the buffer that holds `src`; they
// need 256, 64 and 16 bytes.  Returns ST_OK, ST_BAD_ARG, ST_PATH_LONG,
// ST_EXT_LONG or ST_NAME_LONG; checks run extension first, then base name,
// and each output is written as soon as its check has passed.
int get_fname(const char* src, char* dir_out, char* name_out, char* ext_out);

// The longest name of a PCM voice file that the batch converts, in bytes as
// the disc holds it (fname_disc_size): 8 before the dot, the dot, 3 after.
constexpr size_t FNAME_PCM_MAX = 12;

// The size of `name`, a name as the search gives it, in the bytes of
// Shift_JIS, in which the game's discs hold their names, whatever the
// system's encoding: one for an ASCII character or a half-width kana, two
// for any other.  A name that is no UTF-8 once turned into it from the
// system's encoding is counted as its bytes (it is Shift_JIS already).
size_t fname_disc_size(const std::string& name);

#endif
