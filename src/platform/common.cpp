// The part of the platform that is the same on every system: console input
// read as text through the C runtime, the wildcard match, the one buffer per
// input file, and the flag by which the tests choose the named temporary
// file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os.h"
#include "platform/platform.h"

bool os_named_temp_forced = false;

// ---- the reason of the last failing file call ------------------------------

namespace {

std::string g_reason;

}  // namespace

void os_reason(const std::string& why)
{
    g_reason = why;
}

const char* file_last_reason()
{
    return g_reason.c_str();
}

// ---- console -------------------------------------------------------------

int con_getc()
{
    static bool ended = false;
    while (!ended) {
        int c = std::getchar();
        // A Windows runtime in text mode ends the input at Ctrl+Z itself and
        // turns CR LF into LF; a 0x1A or a CR that still comes through (any
        // POSIX stdin, a lone CR) is dealt with here.
        if (c == EOF || c == 0x1A) {
            ended = true;
        } else if (c != '\r') {
            return c;
        }
    }
    return CON_EOF;
}

// ---- wildcards --------------------------------------------------------------

bool wild_match(const char* pat, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' ||
                   (*pat && ascii_upper(static_cast<unsigned char>(*pat)) ==
                                ascii_upper(static_cast<unsigned char>(*name)))) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') {
        ++pat;
    }
    return *pat == '\0';
}

// ---- memory ---------------------------------------------------------------

void* buf_alloc(size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    return size < OS_BIG_BUFFER ? std::malloc(size) : os_big_alloc(size);
}

void buf_free(void* p, size_t size)
{
    if (!p) {
        return;
    }
    if (size < OS_BIG_BUFFER) {
        std::free(p);
    } else {
        os_big_free(p, size);
    }
}
