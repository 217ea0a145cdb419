// The part of the platform that is the same on every system: console input
// read as text through the C runtime, the line that tells a file left out
// of a search, the wildcard match and the order of names, drives and names
// on the command line, and the flag by which the tests choose the named
// temporary file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/messages.h"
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

std::string no_memory_reason(size_t room)
{
    return reason_of(msg::file_no_memory, {std::to_string(room)});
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

void con_error(const char* utf8)
{
    con_error_in(utf8, msg_lang::en);
}

void tell_left_out(const std::string& utf8, const std::string& why)
{
    con_flush();
    const msg_lang lang = reason_language(why, msg_language());
    const std::string told = reason_text(reason_of(msg::platform_left_out, {why}), lang);
    con_error_in(("orum-voice: " + shown_name(utf8) + ": " + told + "\n").c_str(), lang);
}

bool path_exists(const std::string& typed)
{
    const std::string path = data_utf8(typed);
    if (path.empty()) {
        return false;
    }
    if (os_is_folder(path)) {
        return true;
    }
    uint64_t size = 0;
    std::string why;
    os_file* f = os_open_read(path, &size, &why);
    os_close(f);
    return f != nullptr;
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
        } else if (*pat == '?' || (*pat && ascii_upper(static_cast<unsigned char>(*pat)) ==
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

bool listed_before(const find_entry& a, const find_entry& b)
{
    for (const char *x = a.name, *y = b.name;; ++x, ++y) {
        unsigned char fx = ascii_upper(static_cast<unsigned char>(*x));
        unsigned char fy = ascii_upper(static_cast<unsigned char>(*y));
        if (fx != fy) {
            return fx < fy;
        }
        if (*x == '\0') {
            return std::strcmp(a.name, b.name) < 0;
        }
    }
}

bool find_matches(const char* wildcard, const char* name)
{
    return wild_match(wildcard, name);
}

// ---- paths on the command line ---------------------------------------------

bool is_drive_written(const std::string& disc, char* letter)
{
    const bool bare = disc.size() == 2 || (disc.size() == 3 && (disc[2] == '\\' || disc[2] == '/'));
    const unsigned char c = disc.empty() ? 0 : static_cast<unsigned char>(disc[0]);
    if (!bare || disc[1] != ':' || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
        return false;
    }
    *letter = disc[0];
    return true;
}

std::string path_last_part(const std::string& path)
{
    std::string folder;
    std::string last;
    os_split_path(path, &folder, &last);
    return last;
}

// ---- names as sheets write them ------------------------------------------------

bool is_utf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
        } else if (c >= 0x80) {
            return false;
        }
        if (text.size() - i <= more) {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
}

namespace {

// The first byte of a two-byte Shift_JIS character.
bool sjis_lead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

std::vector<std::string> name_parts(const std::string& name)
{
    const bool sjis = !is_utf8(name);
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (sjis && sjis_lead(c) && i + 1 < name.size()) {
            part += name[i];
            part += name[++i];  // its second byte, a '\' or not
        } else if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += name[i];
        }
    }
    if (!part.empty() && part != ".") {
        parts.push_back(part);
    }
    return parts;
}

std::vector<std::vector<std::string>> beside_tries(const std::vector<std::string>& parts)
{
    std::vector<std::vector<std::string>> tries;
    if (parts.size() > 1) {
        tries.push_back(parts);
    }
    if (!parts.empty()) {
        tries.push_back({parts.back()});
    }
    return tries;
}

std::string beside_followed(const std::string& folder, const std::string& name,
                            const std::string& utf8, beside_follower follow)
{
    const std::vector<std::vector<std::string>> written = beside_tries(name_parts(name));
    if (written.empty()) {
        return folder + "/" + name;
    }
    std::vector<std::vector<std::vector<std::string>>> spellings{written};
    if (!utf8.empty()) {
        spellings.push_back(beside_tries(name_parts(utf8)));
    }
    for (size_t t = 0; t < written.size(); ++t) {
        for (const std::vector<std::vector<std::string>>& tries : spellings) {
            std::string found;
            if (t < tries.size() && follow(folder, tries[t], &found)) {
                return found;
            }
        }
    }
    std::string path = folder;
    for (const std::string& part : written.front()) {
        path += "/" + part;
    }
    return path;
}
