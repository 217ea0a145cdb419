// The CUE sheet of a raw image: which file holds the first data track, how
// its sectors lie, and where in that file the track starts.
#include "disc/disc.h"

#include <cctype>
#include <cstring>

#include "disc/formats.h"

namespace {

using disc_formats::same_word;

constexpr uint64_t k_frames_per_second = 75;
constexpr uint64_t k_seconds_per_minute = 60;

// The words of one line of a sheet: blanks part them, double quotes keep
// blanks inside one.
class line_words {
public:
    line_words(const char* p, const char* end) : p_(p), end_(end) {}

    // The next word, false at the end of the line.
    bool next(std::string* word)
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) {
            ++p_;
        }
        if (p_ == end_) {
            return false;
        }
        word->clear();
        if (*p_ == '"') {
            const char* close = static_cast<const char*>(std::memchr(p_ + 1, '"', end_ - p_ - 1));
            const char* stop = close ? close : end_;
            word->assign(p_ + 1, stop);
            p_ = close ? close + 1 : end_;
            return true;
        }
        const char* start = p_;
        while (p_ < end_ && *p_ != ' ' && *p_ != '\t') {
            ++p_;
        }
        word->assign(start, p_);
        return true;
    }

private:
    const char* p_;
    const char* end_;
};

// The sector layout of a track's mode; false for audio and for modes whose
// sectors are not read.
bool data_mode(const std::string& mode, disc_layout* layout)
{
    static const struct {
        const char* name;
        uint32_t sector_size;
        uint32_t data_offset;
    } modes[] = {
        {"MODE1/2048", 2048, 0}, {"MODE1/2352", 2352, 16}, {"MODE2/2352", 2352, 24},
        {"MODE1/2448", 2448, 16}, {"MODE2/2448", 2448, 24},
    };
    for (const auto& m : modes) {
        if (same_word(mode, m.name)) {
            *layout = disc_layout{0, m.sector_size, m.data_offset};
            return true;
        }
    }
    return false;
}

// A number of at most `digits` decimal digits below `limit`, then `stop`
// (or the end of the word when `stop` is 0).
bool time_field(const char** p, const char* end, size_t digits, uint64_t limit, char stop,
                uint64_t* out)
{
    uint64_t v = 0;
    size_t n = 0;
    while (*p < end && n < digits && std::isdigit(static_cast<unsigned char>(**p))) {
        v = v * 10 + static_cast<uint64_t>(**p - '0');
        ++*p;
        ++n;
    }
    if (n == 0 || v >= limit) {
        return false;
    }
    if (stop != 0) {
        if (*p == end || **p != stop) {
            return false;
        }
        ++*p;
    }
    *out = v;
    return true;
}

// mm:ss:ff, minutes, seconds and frames, as a count of sectors.
bool parse_time(const std::string& word, uint64_t* sectors)
{
    const char* p = word.data();
    const char* end = p + word.size();
    uint64_t m = 0, s = 0, f = 0;
    if (!time_field(&p, end, 3, 1000, ':', &m) ||
        !time_field(&p, end, 2, k_seconds_per_minute, ':', &s) ||
        !time_field(&p, end, 2, k_frames_per_second, 0, &f) || p != end) {
        return false;
        }
    *sectors = (m * k_seconds_per_minute + s) * k_frames_per_second + f;
    return true;
}

// A word of the sheet as a reason may show it: at most 16 characters, any
// but printable ASCII shown as '?'.
std::string shown_word(const std::string& word)
{
    std::string shown = word.substr(0, 16);
    for (char& c : shown) {
        if (c < 0x21 || c > 0x7E) {
            c = '?';
        }
    }
    return shown;
}

// What the reading of a sheet has met so far.
struct cue_state {
    bool any_file = false;
    std::string other_mode;  // the first track mode that is neither read nor audio
    std::string file;
    bool in_data_track = false;  // the first data track: waiting for its INDEX 01
    cue_track track;
};

enum class line_result { go_on, done, failed };

line_result fail(std::string* why, const char* reason)
{
    *why = reason;
    return line_result::failed;
}

line_result read_line(line_words words, cue_state* st, std::string* why)
{
    std::string keyword, arg;
    if (!words.next(&keyword)) {
        return line_result::go_on;
    }
    if (same_word(keyword, "FILE")) {
        if (st->in_data_track) {
            return fail(why, "data track without index 01");
        }
        if (!words.next(&st->file) || st->file.empty()) {
            return fail(why, "file line without a name");
        }
        st->any_file = true;
    } else if (same_word(keyword, "TRACK")) {
        if (st->in_data_track) {
            return fail(why, "data track without index 01");
        }
        std::string mode;
        if (!words.next(&arg) || !words.next(&mode)) {
            return fail(why, "track line without a mode");
        }
        if (data_mode(mode, &st->track.layout)) {
            if (!st->any_file) {
                return fail(why, "track before any file line");
            }
            st->track.file = st->file;
            st->in_data_track = true;
        } else if (!same_word(mode, "AUDIO") && st->other_mode.empty()) {
            st->other_mode = shown_word(mode);
        }
    } else if (same_word(keyword, "INDEX") && st->in_data_track) {
        std::string number, time;
        if (!words.next(&number) || !words.next(&time)) {
            return fail(why, "index line without a time");
        }
        if (number == "01" || number == "1") {
            uint64_t sectors = 0;
            if (!parse_time(time, &sectors)) {
                return fail(why, "bad index time");
            }
            st->track.layout.start = sectors * st->track.layout.sector_size;
            return line_result::done;
        }
    }
    return line_result::go_on;
}

}  // namespace

bool cue_parse(const char* text, size_t len, cue_track* out, std::string* why)
{
    if (text == nullptr || len == 0) {
        *why = "not a cue sheet";
        return false;
    }
    const char* p = text;
    const char* end = text + len;
    if (len >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {  // UTF-8 byte order mark
        p += 3;
    }
    if (std::memchr(p, '\0', static_cast<size_t>(end - p)) != nullptr) {
        *why = "not a cue sheet";
        return false;
    }
    cue_state st;
    while (p < end) {
        const size_t left = static_cast<size_t>(end - p);
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', left));
        const char* line_end = nl ? nl : end;
        const char* trimmed = line_end;
        if (trimmed > p && trimmed[-1] == '\r') {
            --trimmed;
        }
        switch (read_line(line_words(p, trimmed), &st, why)) {
        case line_result::done:
            *out = st.track;
            return true;
        case line_result::failed:
            return false;
        case line_result::go_on:
            break;
        }
        p = nl ? nl + 1 : end;
    }
    if (st.in_data_track) {
        *why = "data track without index 01";
    } else if (!st.other_mode.empty()) {
        *why = "unsupported track mode " + st.other_mode;
    } else if (st.any_file) {
        *why = "no data track in the cue sheet";
    } else {
        *why = "not a cue sheet";
    }
    return false;
}

disc_formats::verdict disc_formats::read_cue(const input& in, disc_volume* out, std::string* why)
{
    std::string text;
    cue_track track;
    if (!read_text(in.src, &text) || !cue_parse(text.data(), text.size(), &track, why)) {
        // A text that names no file and no track is no sheet at all.
        return why->empty() || *why == "not a cue sheet" ? verdict::not_mine : verdict::failed;
    }
    return open_beside(in, track.file, track.layout, out, why) ? verdict::read : verdict::failed;
}
