// cdrdao's table of contents (".toc"): text that opens with the disc's kind
// (CD_DA, CD_ROM, CD_ROM_XA, CD_I; a line that may be left out, and a
// CATALOG line may come first), then a TRACK line per track with its mode
// and the lines that give its data:
//
//     TRACK MODE1_RAW            // or MODE1, MODE2, MODE2_FORM1, MODE2_FORM_MIX,
//                                // MODE2_RAW, AUDIO
//     PREGAP 00:02:00            // silence before index 1, not in the file
//     DATAFILE "game.bin" #1234 10:00:00     // [#byte offset] [length]
//     FILE "game.bin" #0 01:00:00 10:00:00   // [#offset] start [length]
//     START 00:02:00             // index 1 this far into the track's data
//
// The first data track is read, from the file beside the table that it
// names; its disc address is the sum of the tracks before it.
#include <cstring>

#include "disc/formats.h"
#include "disc/messages.h"

namespace disc_formats {

namespace {

constexpr uint64_t k_samples_per_sector = 588;
constexpr uint32_t k_tracks_max = 99;

// The words of the table: blanks part them, double quotes keep a name
// whole (with \" inside), "//" comments and { } blocks (CD-TEXT) are left
// out.
class toc_words {
public:
    toc_words(const char* p, const char* end) : p_(p), end_(end) {}

    bool next(std::string* word, bool* quoted)
    {
        for (;;) {
            while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) {
                ++p_;
            }
            if (p_ == end_) {
                return false;
            }
            if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '/') {
                const void* nl = std::memchr(p_, '\n', static_cast<size_t>(end_ - p_));
                p_ = nl ? static_cast<const char*>(nl) : end_;
                continue;
            }
            if (*p_ == '{') {
                skip_block();
                continue;
            }
            break;
        }
        word->clear();
        *quoted = *p_ == '"';
        if (*quoted) {
            for (++p_; p_ < end_ && *p_ != '"'; ++p_) {
                if (*p_ == '\\' && p_ + 1 < end_) {
                    ++p_;
                }
                *word += *p_;
            }
            p_ = p_ < end_ ? p_ + 1 : end_;
            return true;
        }
        while (p_ < end_ && *p_ != ' ' && *p_ != '\t' && *p_ != '\r' && *p_ != '\n' && *p_ != '"' &&
               *p_ != '{') {
            *word += *p_++;
        }
        return true;
    }

    // The next word without taking it.
    bool peek(std::string* word)
    {
        const char* keep = p_;
        bool quoted = false;
        const bool got = next(word, &quoted) && !quoted;
        p_ = keep;
        return got;
    }

private:
    void skip_block()
    {
        int depth = 0;
        for (; p_ < end_; ++p_) {
            if (*p_ == '{') {
                ++depth;
            } else if (*p_ == '}' && --depth == 0) {
                ++p_;
                return;
            }
        }
    }

    const char* p_;
    const char* end_;
};

// A length or a position: mm:ss:ff in sectors, or a plain number of audio
// samples (588 to a sector).
bool toc_time(const std::string& w, uint64_t* sectors)
{
    uint64_t part[3] = {0, 0, 0};
    int n = 0;
    size_t digits = 0;
    for (char c : w) {
        if (c == ':') {
            if (digits == 0 || ++n > 2) {
                return false;
            }
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 9) {
            part[n] = part[n] * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
        } else {
            return false;
        }
    }
    if (digits == 0 || (n != 0 && n != 2)) {
        return false;
    }
    if (n == 0) {
        *sectors = part[0] / k_samples_per_sector;
        return true;
    }
    if (part[1] >= 60 || part[2] >= 75) {
        return false;
    }
    *sectors = (part[0] * 60 + part[1]) * 75 + part[2];
    return true;
}

bool byte_offset(const std::string& w, uint64_t* at)
{
    if (w.size() < 2 || w.size() > 16 || w[0] != '#') {
        return false;
    }
    uint64_t v = 0;
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9') {
            return false;
        }
        v = v * 10 + static_cast<uint64_t>(w[i] - '0');
    }
    *at = v;
    return true;
}

// A track's mode: its sectors in the file; false for audio and the modes
// whose sectors hold no volume.
bool track_mode(const std::string& mode, uint32_t* sector_size, uint32_t* data_offset)
{
    static const struct {
        const char* name;
        uint32_t sector_size, data_offset;
    } modes[] = {
        {"MODE1", 2048, 0},       {"MODE1_RAW", 2352, 16},
        {"MODE2", 2336, 8},  // the subheader, then a Form 1 sector's user data
        {"MODE2_FORM1", 2048, 0}, {"MODE2_FORM_MIX", 2336, 8},
        {"MODE2_RAW", 2352, 24},
    };
    for (const auto& m : modes) {
        if (same_word(mode, m.name)) {
            *sector_size = m.sector_size;
            *data_offset = m.data_offset;
            return true;
        }
    }
    return false;
}

struct toc_track {
    bool data = false;
    uint32_t sector_size = 2352;
    uint32_t data_offset = 0;
    std::string file;
    bool has_file = false;
    uint64_t file_byte = 0;  // where its data begins in the file
    uint64_t length = 0;     // sectors, pregap included
    bool length_known = true;
    uint64_t pregap = 0;      // sectors before index 1
    uint64_t lead_zeros = 0;  // sectors of silence before its data from the file
};

struct toc_state {
    bool any_track = false;
    uint32_t tracks = 0;
    toc_track track;
    uint64_t end_lba = 0;  // the disc's address after the tracks before this one
    bool lba_known = true;
    std::string why;
};

enum class step { go_on, found, failed };

// The data of a track from a file: DATAFILE "name" [#offset] [length] or
// FILE "name" [#offset] start [length].
bool read_file_line(toc_words& words, bool datafile, toc_track* t)
{
    std::string w;
    bool quoted = false;
    if (!words.next(&w, &quoted) || w.empty()) {
        return false;
    }
    const bool first = !t->has_file;
    if (first) {
        t->file = w;
        t->has_file = true;
    }
    uint64_t offset = 0;
    uint64_t start = 0;
    uint64_t length = 0;
    bool has_length = false;
    if (words.peek(&w) && byte_offset(w, &offset)) {
        words.next(&w, &quoted);
    }
    if (!datafile && words.peek(&w) && toc_time(w, &start)) {
        words.next(&w, &quoted);
    }
    if (words.peek(&w) && toc_time(w, &length)) {
        words.next(&w, &quoted);
        has_length = true;
    }
    if (first) {
        t->file_byte = offset + start * t->sector_size;
    }
    t->length += length;
    t->length_known = t->length_known && has_length;
    return true;
}

// Closes the track before the next one: its end is the next one's start.
void close_track(toc_state* st)
{
    const toc_track& t = st->track;
    if (!t.length_known) {
        st->lba_known = false;
    }
    const uint64_t index1 = st->tracks == 1 ? 0 : st->end_lba + t.pregap;
    st->end_lba = index1 + (t.length > t.pregap ? t.length - t.pregap : 0);
}

step read_word(toc_words& words, const std::string& w, toc_state* st)
{
    bool quoted = false;
    std::string arg;
    toc_track& t = st->track;
    if (same_word(w, "TRACK")) {
        if (st->any_track) {
            if (t.data) {
                return step::found;
            }
            close_track(st);
        }
        if (++st->tracks > k_tracks_max || !words.next(&arg, &quoted)) {
            st->why = reason_of(msg::toc_damaged);
            return step::failed;
        }
        st->any_track = true;
        t = toc_track{};
        t.data = track_mode(arg, &t.sector_size, &t.data_offset);
        std::string sub;
        if (words.peek(&sub) && (same_word(sub, "RW") || same_word(sub, "RW_RAW"))) {
            words.next(&sub, &quoted);
            t.sector_size += 96;
        }
        if (!t.data && !same_word(arg, "AUDIO") && st->why.empty()) {
            st->why = reason_of(msg::toc_unsupported_mode, {shown_name(arg.substr(0, 16))});
        }
    } else if (!st->any_track) {
        return step::go_on;
    } else if (same_word(w, "DATAFILE") || same_word(w, "FILE") || same_word(w, "AUDIOFILE")) {
        if (!read_file_line(words, same_word(w, "DATAFILE"), &t)) {
            st->why = reason_of(msg::toc_file_without_name);
            return step::failed;
        }
    } else if (same_word(w, "ZERO") || same_word(w, "SILENCE") || same_word(w, "PREGAP")) {
        uint64_t n = 0;
        while (words.peek(&arg) && !toc_time(arg, &n) && !same_word(arg, "TRACK")) {
            words.next(&arg, &quoted);  // ZERO's mode words
        }
        if (words.peek(&arg) && toc_time(arg, &n)) {
            words.next(&arg, &quoted);
            t.length += n;
            if (!t.has_file) {
                t.lead_zeros += n;
            }
            if (same_word(w, "PREGAP")) {
                t.pregap = t.length;
            }
        }
    } else if (same_word(w, "START")) {
        uint64_t n = t.length;
        if (words.peek(&arg) && toc_time(arg, &n)) {
            words.next(&arg, &quoted);
        }
        t.pregap = n;
    }
    return step::go_on;
}

// The modes that a track of a table of contents can name.
bool is_track_mode(const std::string& word)
{
    uint32_t sector_size = 0;
    uint32_t data_offset = 0;
    return track_mode(word, &sector_size, &data_offset) || same_word(word, "AUDIO") ||
           same_word(word, "MODE0") || same_word(word, "MODE2_FORM2");
}

// True when the text is a table of contents: after its comments, a CATALOG
// and its CD-TEXT, it names the kind of disc (a line that cdrdao takes as
// optional) or a track by its mode, which no CUE sheet does (there the
// track's number comes first).
bool is_toc(const std::string& text)
{
    toc_words words(text.data(), text.data() + text.size());
    std::string w;
    bool quoted = false;
    while (words.next(&w, &quoted) && !quoted) {
        if (same_word(w, "CATALOG")) {
            words.next(&w, &quoted);
        } else if (!same_word(w, "CD_TEXT")) {  // (its block is no word)
            std::string mode;
            return same_word(w, "CD_DA") || same_word(w, "CD_ROM") || same_word(w, "CD_ROM_XA") ||
                   same_word(w, "CD_I") ||
                   (same_word(w, "TRACK") && words.peek(&mode) && is_track_mode(mode));
        }
    }
    return false;
}

}  // namespace

verdict read_toc(const input& in, disc_volume* out, std::string* why)
{
    std::string text;
    if (!read_text(in.src, &text) || !is_toc(text)) {
        return verdict::not_mine;
    }
    toc_words words(text.data(), text.data() + text.size());
    toc_state st;
    std::string w;
    bool quoted = false;
    step s = step::go_on;
    while (s == step::go_on && words.next(&w, &quoted)) {
        s = quoted ? step::go_on : read_word(words, w, &st);
    }
    if (s == step::failed) {
        *why = st.why;
        return verdict::failed;
    }
    const toc_track& t = st.track;
    if (!st.any_track || !t.data) {
        *why = st.why.empty() ? reason_of(msg::toc_no_data_track) : st.why;
        return verdict::failed;
    }
    if (!t.has_file) {
        *why = reason_of(msg::toc_no_file);
        return verdict::failed;
    }
    // Index 1 in the file: the part of the pregap that the file keeps
    // (START), not the silence before its data (PREGAP, ZERO).
    const uint64_t pregap_in_file = t.pregap > t.lead_zeros ? t.pregap - t.lead_zeros : 0;
    uint64_t lba = st.tracks == 1 ? 0 : st.end_lba + t.pregap;
    if (!st.lba_known || lba > 0xFFFFFFF) {
        lba = 0;  // the sector headers tell it where they can
    }
    const disc_layout layout{t.file_byte + pregap_in_file * t.sector_size, t.sector_size,
                             t.data_offset, static_cast<uint32_t>(lba)};
    return open_beside(in, t.file, layout, out, why) ? verdict::read : verdict::failed;
}

}  // namespace disc_formats
