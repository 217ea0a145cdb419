#include "util/fname.h"

#include <cstring>

#include "util/status.h"

namespace {

// Length of `s` up to `limit` + 1: enough to tell "too long" without
// reading a huge string to its end.
size_t bounded_len(const char* s, size_t limit)
{
    size_t n = 0;
    while (n <= limit && s[n] != '\0') {
        ++n;
    }
    return n;
}

void copy_out(char* out, const char* from, size_t n)
{
    std::memmove(out, from, n);
    out[n] = '\0';
}

}  // namespace

int get_fname(const char* src, char* dir_out, char* name_out, char* ext_out)
{
    if (!src) {
        return ST_BAD_ARG;
    }
    size_t len = bounded_len(src, FNAME_PATH_MAX);
    if (len > FNAME_PATH_MAX) {
        return ST_PATH_LONG;
    }
    // A private copy, so that an output may be the very buffer of `src`.
    char copy[FNAME_PATH_MAX + 1];
    std::memcpy(copy, src, len);
    copy[len] = '\0';

    const char* ext = "";
    char* dot = std::strrchr(copy, '.');
    if (dot && !std::strchr(dot, '\\')) {
        *dot = '\0';
        ext = dot + 1;
    }
    size_t ext_len = std::strlen(ext);
    if (ext_out) {
        if (ext_len > FNAME_EXT_MAX) {
            return ST_EXT_LONG;
        }
        copy_out(ext_out, ext, ext_len);
    }

    const char* slash = std::strrchr(copy, '\\');
    const char* base = slash ? slash + 1 : copy;
    size_t base_len = std::strlen(base);
    if (name_out) {
        if (base_len > FNAME_NAME_MAX) {
            return ST_NAME_LONG;
        }
        copy_out(name_out, base, base_len);
    }

    if (dir_out) {
        copy_out(dir_out, copy, static_cast<size_t>(base - copy));
    }
    return ST_OK;
}
