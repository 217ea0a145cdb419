// CloneCD: the control file (INI text, "[CloneCD]" first) describes the
// disc, its image of raw 2352-byte sectors lies beside it under the control
// file's own base name with ".img", and the subchannel file ".sub", when it
// is the one named, stands for that image too.
//
// The control file's [Entry n] sections are the disc's table of contents
// (the session of each track and its start on the disc); its
// [TRACK n] sections give each track's MODE (0 audio, 1 or 2 data) and its
// INDEX 1 sector in the image.  The image holds the sessions' sectors one
// after the other, without the gaps between sessions; where a track of a
// later session lies is checked against its sector headers.
#include <algorithm>
#include <cstring>

#include "disc/formats.h"
#include "disc/messages.h"

namespace disc_formats {

namespace {

constexpr uint32_t k_sector = 2352;
constexpr int k_tracks = 100;  // track numbers 1..99
constexpr long long k_sessions = 99;

struct ccd_track {
    bool seen = false;
    long long mode = -1;
    long long index1 = -1;
    long long entry_lba = -1;  // from the table of contents
    long long session = 1;
};

constexpr long long k_point_lead_out = 0xA2;

struct ccd_disc {
    ccd_track tracks[k_tracks];
    long long lead_out[k_sessions + 1];  // each session's, from its point A2; -1 unknown
    ccd_disc() { std::fill(lead_out, lead_out + k_sessions + 1, -1LL); }
};

// An integer in decimal, or in hex after "0x"; a leading '-' allowed.
bool parse_int(const std::string& s, long long* out)
{
    size_t i = 0;
    bool minus = false;
    if (i < s.size() && s[i] == '-') {
        minus = true;
        ++i;
    }
    int base = 10;
    if (s.size() >= i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size() || s.size() - i > 9) {
        return false;
    }
    long long v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        v = v * base + d;
    }
    *out = minus ? -v : v;
    return true;
}

std::string trimmed(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) {
        --end;
    }
    return std::string(p, end);
}

// The number after `prefix` in a section's name ("TRACK 3", "Entry 12").
bool section_number(const std::string& section, const char* prefix, long long* n)
{
    const size_t len = std::strlen(prefix);
    return section.size() > len && same_word(section.substr(0, len), prefix) &&
           parse_int(trimmed(section.data() + len, section.data() + section.size()), n);
}

// What one [Entry n] holds until the next section: a track's session and
// start.
struct entry {
    long long session = 1;
    long long point = -1;
    long long plba = 0;
    bool has_plba = false;
};

void keep_entry(const entry& e, ccd_disc* disc)
{
    if (e.session >= 1 && e.session <= k_sessions && e.has_plba && e.point == k_point_lead_out) {
        disc->lead_out[e.session] = e.plba;
    }
    if (e.session >= 1 && e.session <= k_sessions && e.has_plba && e.point >= 1 &&
        e.point < k_tracks) {
        disc->tracks[e.point].entry_lba = e.plba;
        disc->tracks[e.point].session = e.session;
    }
}

void parse(const std::string& text, ccd_disc* disc)
{
    std::string section;
    long long track = -1;
    entry e;
    bool in_entry = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            nl = text.size();
        }
        const std::string line = trimmed(text.data() + pos, text.data() + nl);
        pos = nl + 1;
        if (!line.empty() && line[0] == '[') {
            if (in_entry) {
                keep_entry(e, disc);
            }
            const size_t close = line.find(']');
            section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            long long n = -1;
            in_entry = section_number(section, "ENTRY", &n);
            e = entry{};
            track = section_number(section, "TRACK", &n) && n >= 1 && n < k_tracks ? n : -1;
            if (track > 0) {
                disc->tracks[track].seen = true;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = trimmed(line.data(), line.data() + eq);
        long long v = 0;
        if (!parse_int(trimmed(line.data() + eq + 1, line.data() + line.size()), &v)) {
            continue;
        }
        if (in_entry) {
            if (same_word(key, "SESSION")) {
                e.session = v;
            } else if (same_word(key, "POINT")) {
                e.point = v;
            } else if (same_word(key, "PLBA")) {
                e.plba = v;
                e.has_plba = true;
            }
        } else if (track > 0) {
            if (same_word(key, "MODE")) {
                disc->tracks[track].mode = v;
            } else if (same_word(key, "INDEX 1")) {
                disc->tracks[track].index1 = v;
            }
        }
    }
    if (in_entry) {
        keep_entry(e, disc);
    }
}

// The first data track of the last session that has one; 0 when none.
int chosen_track(const ccd_disc& disc)
{
    int chosen = 0;
    for (int t = 1; t < k_tracks; ++t) {
        const ccd_track& tr = disc.tracks[t];
        if (!tr.seen || (tr.mode != 1 && tr.mode != 2)) {
            continue;
        }
        if (chosen == 0 || tr.session > disc.tracks[chosen].session) {
            chosen = t;
        }
    }
    return chosen;
}

// Where the image holds a track whose disc address is `lba`: where the
// sector headers say so, else at its INDEX 1, else with the gaps between
// sessions left out.
long long image_sector(const disc_source& src, const ccd_track& tr, long long lba)
{
    const long long gaps = (tr.session - 1) * static_cast<long long>(k_session_gap);
    const long long candidates[] = {tr.index1, lba - gaps, lba - gaps + 150, lba - gaps - 150, lba};
    for (long long c : candidates) {
        uint32_t header = 0;
        if (c >= 0 && raw_sector_lba(src, static_cast<uint64_t>(c) * k_sector, &header) &&
            header == lba) {
            return c;
        }
    }
    return tr.index1 >= 0 ? tr.index1 : std::max(lba - gaps, 0LL);
}

// The disc address of a track as the table of contents gives it, else its
// INDEX 1; -1 when neither does.
long long disc_address(const ccd_track& tr)
{
    return tr.entry_lba >= 0 ? tr.entry_lba : tr.index1;
}

// The data tracks before the one read (track `chosen`), whose blocks a
// later session's directories may name: each up to the next track of its
// session or the session's lead-out.
void add_earlier(const ccd_disc& disc, int chosen, const disc_source& src, disc_volume* out)
{
    for (int t = 1; t < chosen; ++t) {
        const ccd_track& tr = disc.tracks[t];
        const long long lba = disc_address(tr);
        if (!tr.seen || (tr.mode != 1 && tr.mode != 2) || lba < 0 || lba > 0xFFFFFFF ||
            tr.index1 > 0xFFFFFFF) {
            continue;
        }
        const long long at = image_sector(src, tr, lba);
        long long end = disc.lead_out[tr.session];
        long long image_end = static_cast<long long>(src.size / k_sector);
        for (int u = t + 1; u < k_tracks; ++u) {
            const ccd_track& next = disc.tracks[u];
            const long long next_lba = disc_address(next);
            if (!next.seen || next_lba <= lba) {
                continue;
            }
            if (next.session == tr.session) {
                end = end < 0 ? next_lba : std::min(end, next_lba);
            }
            image_end = std::min(image_end, image_sector(src, next, next_lba));
            break;
        }
        const uint64_t in_image = image_end > at ? static_cast<uint64_t>(image_end - at) : 0;
        const uint64_t blocks = end > lba
                                    ? std::min<uint64_t>(static_cast<uint64_t>(end - lba), in_image)
                                    : 0;
        const disc_layout layout{static_cast<uint64_t>(at) * k_sector, k_sector,
                                 tr.mode == 1 ? 16u : 24u, static_cast<uint32_t>(lba)};
        disc_add_earlier(out, disc_track{src, layout, blocks});
    }
}

}  // namespace

verdict read_ccd(const input& in, disc_volume* out, std::string* why)
{
    static const char k_mark[] = "[CloneCD]";
    const size_t skip = in.head_len >= 3 && std::memcmp(in.head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    if (in.head_len < skip + 9 || std::memcmp(in.head + skip, k_mark, 9) != 0) {
        return verdict::not_mine;
    }
    std::string text;
    if (!read_text(in.src, &text)) {
        *why = reason_of(msg::ccd_damaged);
        return verdict::failed;
    }
    ccd_disc disc;
    parse(text, &disc);
    const int t = chosen_track(disc);
    if (t == 0) {
        *why = reason_of(msg::ccd_no_data_track);
        return verdict::failed;
    }
    const ccd_track& tr = disc.tracks[t];
    // The disc's address from the table of contents, the sector in the
    // image from the track's INDEX 1; each stands for the other where one
    // is missing.
    const long long lba = disc_address(tr);
    if (lba < 0 || lba > 0xFFFFFFF || tr.index1 > 0xFFFFFFF) {
        *why = reason_of(msg::ccd_damaged);
        return verdict::failed;
    }
    const std::string image = base_name(in.name) + ".img";
    disc_source src{};
    if (!in.beside.open(in.beside.ctx, image, &src, why)) {
        *why = shown_name(image) + ": " + *why;
        return verdict::failed;
    }
    const long long at = image_sector(src, tr, lba);
    const disc_layout layout{static_cast<uint64_t>(at) * k_sector, k_sector,
                             tr.mode == 1 ? 16u : 24u, static_cast<uint32_t>(lba)};
    if (!open_track(src, layout, out, why)) {
        *why = shown_name(image) + ": " + *why;
        return verdict::failed;
    }
    if (out->layout.first_lba != 0) {
        add_earlier(disc, t, src, out);
    }
    return verdict::read;
}

verdict read_sub(const input& in, disc_volume* out, std::string* why)
{
    if (!has_extension(in.name, ".sub")) {
        return verdict::not_mine;
    }
    // The control file beside it tells the sessions, where there is one.
    const std::string base = base_name(in.name);
    input control{disc_source{}, base + ".ccd", in.beside, {}, 0};
    std::string ignored;
    if (in.beside.open(in.beside.ctx, control.name, &control.src, &ignored) &&
        read_head(&control)) {
        const verdict v = read_ccd(control, out, why);
        if (v != verdict::not_mine) {
            return v;
        }
    }
    const std::string image = base + ".img";
    disc_source src{};
    disc_layout layout;
    if (!in.beside.open(in.beside.ctx, image, &src, why) || !disc_probe(src, 0, &layout, why) ||
        !open_track(src, layout, out, why)) {
        *why = shown_name(image) + ": " + *why;
        return verdict::failed;
    }
    return verdict::read;
}

}  // namespace disc_formats
