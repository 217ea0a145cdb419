#include "util/fname.h"

#include <cstring>

#include "platform/platform.h"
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

namespace {

// The length of the UTF-8 sequence that `lead` begins, 0 when it begins none.
size_t utf8_length(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// The code point of the sequence of `n` bytes at `at`, or -1 when a byte
// after the first does not continue it.
long code_point(const unsigned char* at, size_t n)
{
    static const unsigned char k_lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    long cp = at[0] & k_lead_bits[n];
    for (size_t i = 1; i < n; ++i) {
        if ((at[i] & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (at[i] & 0x3F);
    }
    return cp;
}

}  // namespace

size_t fname_disc_size(const std::string& name)
{
    const std::string utf8 = data_utf8(name);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t size = 0;
    for (size_t at = 0; at < utf8.size();) {
        const size_t n = utf8_length(bytes[at]);
        const long cp = n == 0 || at + n > utf8.size() ? -1 : code_point(bytes + at, n);
        if (cp < 0) {
            return name.size();
        }
        const bool one_byte = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
        size += one_byte ? 1 : 2;
        at += n;
    }
    return size;
}
