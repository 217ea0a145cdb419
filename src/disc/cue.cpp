// The CUE sheet of a raw image: which file holds the first data track, how
// its sectors lie, and where in that file the track starts.
#include "disc/disc.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

#include "disc/formats.h"
#include "disc/messages.h"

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
        {"MODE1/2048", 2048, 0},  {"MODE1/2352", 2352, 16}, {"MODE2/2336", 2336, 8},
        {"MODE2/2352", 2352, 24}, {"MODE1/2448", 2448, 16}, {"MODE2/2448", 2448, 24},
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

// A plain number of decimal digits.
bool parse_number(const std::string& word, uint64_t* out)
{
    const char* p = word.data();
    return time_field(&p, p + word.size(), 9, 1000000000, 0, out) && p == word.data() + word.size();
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

constexpr size_t k_files_max = 99;

// What the reading of a sheet has met so far.
struct cue_state {
    std::string other_mode;  // the first track mode that is neither read nor audio
    std::string file;
    std::vector<cue_file> files_before;
    cue_track track;                // the data track read
    std::vector<cue_earlier> data;  // every data track so far
    cue_track best;                 // the first data track of the latest session that has one
    // The latest track placed in the current file: its first sector's
    // byte and frame there, and its sector size.  A track's sectors run
    // from its first index to the next track's, each track at its own size.
    uint64_t file_track_byte = 0;
    uint64_t file_track_frame = 0;
    uint64_t silence = 0;  // PREGAP sectors so far, which no file holds
    uint32_t file_track_size = 0;
    uint32_t pending_size = 2352;  // of the track whose first index is still to come
    uint32_t session = 1;
    bool any_file = false;
    bool file_has_track = false;
    bool track_placed = true;
    bool any_index1 = false;
    bool in_data_track = false;  // a data track read: waiting for its INDEX 01
    bool in_any_data = false;    // any data track: waiting for its INDEX 01
    bool length_open = false;    // the last of `data` waits for the next track of its file
    bool found = false;          // `best` is set
};

enum class line_result { go_on, failed };

line_result fail(std::string* why, msg reason)
{
    *why = reason_of(reason);
    return line_result::failed;
}

// The sector size that a track's mode names ("MODE2/2336"), 2352 for
// audio and for what names none.
uint32_t mode_sector_size(const std::string& mode)
{
    const size_t slash = mode.find('/');
    uint32_t n = 0;
    for (size_t i = slash == std::string::npos ? mode.size() : slash + 1; i < mode.size(); ++i) {
        if (mode[i] < '0' || mode[i] > '9' || n > 100000) {
            return 2352;
        }
        n = n * 10 + static_cast<uint32_t>(mode[i] - '0');
    }
    return n == 0 ? 2352 : n;
}

line_result read_track(line_words& words, cue_state* st, std::string* why)
{
    std::string arg, mode;
    if (!words.next(&arg) || !words.next(&mode)) {
        return fail(why, msg::cue_track_without_mode);
    }
    st->pending_size = mode_sector_size(mode);
    st->track_placed = false;
    if (data_mode(mode, &st->track.layout)) {
        if (!st->any_file) {
            return fail(why, msg::cue_track_before_file);
        }
        st->in_any_data = true;
        // Only the first data track of a session is read.
        st->in_data_track = !st->found || st->best.session < st->session;
        st->track.file = st->file;
        st->track.session = st->session;
        st->track.files_before = st->files_before;
    } else if (!same_word(mode, "AUDIO") && st->other_mode.empty()) {
        st->other_mode = shown_word(mode);
    }
    return line_result::go_on;
}

// Places the track whose first index lies at `frame` of the current file:
// after the sectors of the tracks before it there, each of its own size.
void place_track(cue_state* st, uint64_t frame)
{
    uint64_t byte = frame * st->pending_size;
    if (st->file_has_track) {
        const uint64_t after = frame - std::min(frame, st->file_track_frame);
        byte = st->file_track_byte + after * st->file_track_size;
    }
    st->file_has_track = true;
    st->file_track_byte = byte;
    st->file_track_frame = frame;
    st->file_track_size = st->pending_size;
    st->track_placed = true;
}

// The byte of the current file at which `frame` of the latest track lies.
uint64_t byte_of(const cue_state& st, uint64_t frame)
{
    return st.file_track_byte + (frame - std::min(frame, st.file_track_frame)) * st.file_track_size;
}

line_result read_index(line_words& words, cue_state* st, std::string* why)
{
    std::string number, time;
    if (!words.next(&number) || !words.next(&time)) {
        return st->in_data_track ? fail(why, msg::cue_index_without_time) : line_result::go_on;
    }
    const bool index1 = number == "01" || number == "1";
    uint64_t sectors = 0;
    if (!parse_time(time, &sectors)) {
        return st->in_data_track && index1 ? fail(why, msg::cue_bad_index_time)
                                           : line_result::go_on;
    }
    if (!st->track_placed && st->any_file) {
        place_track(st, sectors);
    }
    if (!index1) {
        return line_result::go_on;
    }
    if (st->length_open && st->data.back().files_before == st->files_before.size()) {
        st->data.back().length = sectors - std::min(sectors, st->data.back().position);
    }
    st->length_open = false;
    if (!st->any_index1) {
        st->any_index1 = true;
        // The disc's address 0 is the first track's index 1; a pregap
        // that the first file keeps lies before it.
        st->track.base = st->files_before.empty() ? sectors : 0;
        st->best.base = st->track.base;
    }
    if (st->in_data_track) {
        st->track.layout.start = byte_of(*st, sectors);
        st->track.position = sectors;
        st->track.silence = st->silence;
        st->track.earlier = st->data;
        st->best = st->track;
        st->found = true;
        st->in_data_track = false;
    }
    if (st->in_any_data && st->data.size() < k_files_max) {
        disc_layout layout = st->track.layout;
        layout.start = byte_of(*st, sectors);
        st->data.push_back(
            cue_earlier{layout, st->session, sectors, st->silence, 0, st->files_before.size()});
        st->length_open = true;
    }
    st->in_any_data = false;
    return line_result::go_on;
}

line_result read_line(line_words words, cue_state* st, std::string* why)
{
    std::string keyword, arg;
    if (!words.next(&keyword)) {
        return line_result::go_on;
    }
    if (same_word(keyword, "FILE")) {
        if (st->in_data_track) {
            return fail(why, msg::cue_data_track_without_index);
        }
        st->in_any_data = false;
        st->length_open = false;
        std::string name;
        if (!words.next(&name) || name.empty()) {
            return fail(why, msg::cue_file_without_name);
        }
        if (st->any_file) {
            if (st->files_before.size() >= k_files_max) {
                return fail(why, msg::cue_too_many_files);
            }
            st->files_before.push_back(st->file_has_track
                                           ? cue_file{st->file, st->file_track_size,
                                                      st->file_track_frame, st->file_track_byte}
                                           : cue_file{st->file, 2352, 0, 0});
        }
        st->file = name;
        st->file_has_track = false;
        st->track_placed = true;
        st->any_file = true;
    } else if (same_word(keyword, "TRACK")) {
        if (st->in_data_track) {
            return fail(why, msg::cue_data_track_without_index);
        }
        st->in_any_data = false;
        return read_track(words, st, why);
    } else if (same_word(keyword, "INDEX")) {
        return read_index(words, st, why);
    } else if (same_word(keyword, "PREGAP")) {
        uint64_t sectors = 0;
        if (words.next(&arg) && parse_time(arg, &sectors)) {
            st->silence += sectors;
        }
    } else if (same_word(keyword, "REM")) {
        uint64_t n = 0;
        if (words.next(&arg) && same_word(arg, "SESSION") && words.next(&arg) && arg.size() <= 2 &&
            parse_number(arg, &n) && n > st->session) {
            st->session = static_cast<uint32_t>(n);
        }
    }
    return line_result::go_on;
}

}  // namespace

namespace {

enum class sheet { read, none, failed };

// The sheet's data track into `out`; `none` where the text is no sheet at
// all, `failed` with a reason where it is one without a readable data track.
sheet parse_sheet(const char* text, size_t len, cue_track* out, std::string* why)
{
    if (text == nullptr || len == 0) {
        *why = reason_of(msg::cue_not_a_sheet);
        return sheet::none;
    }
    const char* p = text;
    const char* end = text + len;
    if (len >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {  // UTF-8 byte order mark
        p += 3;
    }
    if (std::memchr(p, '\0', static_cast<size_t>(end - p)) != nullptr) {
        *why = reason_of(msg::cue_not_a_sheet);
        return sheet::none;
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
        if (read_line(line_words(p, trimmed), &st, why) == line_result::failed) {
            if (!st.found) {
                return sheet::failed;
            }
            break;  // what follows the data track read is no matter
        }
        p = nl ? nl + 1 : end;
    }
    if (st.found) {
        *out = st.best;
        return sheet::read;
    }
    if (st.in_data_track) {
        *why = reason_of(msg::cue_data_track_without_index);
    } else if (!st.other_mode.empty()) {
        *why = reason_of(msg::cue_unsupported_mode, {st.other_mode});
    } else if (st.any_file) {
        *why = reason_of(msg::cue_no_data_track);
    } else {
        *why = reason_of(msg::cue_not_a_sheet);
        return sheet::none;
    }
    return sheet::failed;
}

}  // namespace

bool cue_parse(const char* text, size_t len, cue_track* out, std::string* why)
{
    return parse_sheet(text, len, out, why) == sheet::read;
}

namespace {

// The disc's address of a track, for a volume whose addresses count from
// the disc's start: the sectors of the files before its own, its place in
// its file, the silence that no file holds, and the gap left before each
// session after the first.  0 when it cannot be told.
uint32_t disc_address(const cue_track& track, const std::vector<disc_source>& before,
                      const std::vector<cue_file>& files, uint32_t session, uint64_t position,
                      uint64_t silence)
{
    uint64_t lba = position + silence + uint64_t{session - 1} * disc_formats::k_session_gap;
    for (size_t i = 0; i < files.size(); ++i) {
        const cue_file& f = files[i];
        const uint64_t rest = before[i].size - std::min(before[i].size, f.last_byte);
        lba += f.last_frame + rest / f.sector_size;
    }
    return lba >= track.base && lba - track.base <= 0xFFFFFFF
               ? static_cast<uint32_t>(lba - track.base)
               : 0;
}

// Opens the files before the track's own (their sources into `before`) and
// gives the track's disc address; 0 when one of them cannot be opened.
uint32_t track_lba(const disc_formats::input& in, const cue_track& track,
                   std::vector<disc_source>* before)
{
    for (const cue_file& f : track.files_before) {
        disc_source src{};
        std::string ignored;
        if (!in.beside.open(in.beside.ctx, f.name, &src, &ignored)) {
            before->clear();
            return 0;
        }
        before->push_back(src);
    }
    return disc_address(track, *before, track.files_before, track.session, track.position,
                        track.silence);
}

// The data tracks before the one read, whose blocks a later session's
// directories may name.
void add_earlier(const cue_track& track, const std::vector<disc_source>& before, disc_volume* out)
{
    for (const cue_earlier& e : track.earlier) {
        if (e.files_before > before.size()) {
            continue;
        }
        const std::vector<cue_file> files(track.files_before.begin(),
                                          track.files_before.begin() +
                                              static_cast<std::ptrdiff_t>(e.files_before));
        disc_track t{e.files_before < before.size() ? before[e.files_before] : out->src, e.layout,
                     0};
        t.layout.first_lba = disc_address(track, before, files, e.session, e.position, e.silence);
        const uint64_t in_file = (t.src.size - std::min(t.src.size, e.layout.start)) /
                                 e.layout.sector_size;
        t.blocks = e.length != 0 ? std::min(e.length, in_file) : in_file;
        disc_add_earlier(out, t);
    }
}

}  // namespace

disc_formats::verdict disc_formats::read_cue(const input& in, disc_volume* out, std::string* why)
{
    std::string text;
    cue_track track;
    if (!read_text(in.src, &text)) {
        return verdict::not_mine;
    }
    // A text that names no file and no track is no sheet at all; one that
    // does is told as what it was taken for.
    switch (parse_sheet(text.data(), text.size(), &track, why)) {
    case sheet::none:
        return verdict::not_mine;
    case sheet::failed:
        *why = reason_of(msg::cue_read_as_sheet, {*why});
        return verdict::failed;
    case sheet::read:
        break;
    }
    std::vector<disc_source> before;
    const uint32_t lba = track_lba(in, track, &before);
    track.layout.first_lba = lba;
    if (!open_beside(in, track.file, track.layout, out, why)) {
        return verdict::failed;
    }
    // Without every file before its own, the tracks there cannot be placed.
    if (out->layout.first_lba != 0 && before.size() == track.files_before.size()) {
        add_earlier(track, before, out);
    }
    return verdict::read;
}
