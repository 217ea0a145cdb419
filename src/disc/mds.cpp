// Alcohol 120%'s Media Descriptor (".mds", version 1.x): binary tables,
// little-endian, that describe the disc whose sectors lie in an image
// beside it (".mdf").  The header (88 bytes) gives the number of sessions
// and where their blocks are; each session block (24 bytes) the number of
// its blocks and where they are; each track block (80 bytes) its mode, its
// sector size, its start on the disc and in the image, and the footer that
// holds the image's name ("*.mdf": the descriptor's own base name).
// Version 2 and later are encrypted: refused.cpp tells them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "disc/formats.h"
#include "disc/messages.h"

namespace disc_formats {

namespace {

constexpr size_t k_header = 0x58;
constexpr size_t k_session_block = 24;
constexpr size_t k_track_block = 80;
constexpr size_t k_footer = 16;
constexpr uint32_t k_sessions_max = 99;
constexpr size_t k_name_max = 1024;

// The descriptor's bytes, every read of them checked.
class table {
public:
    explicit table(std::vector<unsigned char> bytes) : b_(std::move(bytes)) {}

    bool has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    const unsigned char* at(uint64_t pos) const { return b_.data() + pos; }
    size_t size() const { return b_.size(); }

private:
    std::vector<unsigned char> b_;
};

struct mds_track {
    uint32_t session = 0;
    uint8_t mode = 0;
    uint32_t sector_size = 0;
    uint32_t start_sector = 0;
    uint64_t start_offset = 0;
    uint32_t footer = 0;
    uint32_t end = 0;  // the start of the next track of its session, or its lead-out
};

// The data tracks of the disc, the earlier ones a later session's
// directories may name.
constexpr size_t k_data_tracks_max = 99;

// A data track's mode, in the low bits of its mode byte: Mode 1, Mode 2,
// Mode 2 Form 1.  Audio (9) and Form 2 (13) sectors hold no volume.
bool is_data_mode(uint8_t mode)
{
    const uint8_t low = mode & 0x0F;
    return low == 0x0A || low == 0x0B || low == 0x0C;
}

bool is_track(const unsigned char* tr)
{
    return tr[4] >= 1 && tr[4] <= 99;
}

// Where the track block `i` of a session ends: at the next track's start,
// else at the session's lead-out.
uint32_t track_end(const unsigned char* blocks, uint32_t count, uint32_t i, uint32_t lead_out)
{
    const uint32_t start = get_u32le(blocks + i * k_track_block + 0x24);
    for (uint32_t j = i + 1; j < count; ++j) {
        const unsigned char* next = blocks + j * k_track_block;
        if (is_track(next) && get_u32le(next + 0x24) > start) {
            return std::min(get_u32le(next + 0x24), lead_out);
        }
    }
    return lead_out;
}

// The data tracks in the descriptor's order, and which of them is read:
// the first of the last session that has one.
bool find_tracks(const table& t, std::vector<mds_track>* data, size_t* chosen, std::string* why)
{
    const uint32_t sessions = get_u16le(t.at(0x14));
    const uint64_t first = get_u32le(t.at(0x50));
    if (sessions == 0 || sessions > k_sessions_max ||
        !t.has(first, uint64_t{sessions} * k_session_block)) {
        *why = reason_of(msg::mds_damaged);
        return false;
    }
    bool found = false;
    for (uint32_t s = 0; s < sessions; ++s) {
        const unsigned char* block = t.at(first + uint64_t{s} * k_session_block);
        const uint32_t lead_out = get_u32le(block + 0x04);
        const uint32_t blocks = block[0x0A];
        const uint64_t tracks = get_u32le(block + 0x14);
        if (!t.has(tracks, uint64_t{blocks} * k_track_block)) {
            *why = reason_of(msg::mds_damaged);
            return false;
        }
        bool first_of_session = true;
        for (uint32_t i = 0; i < blocks; ++i) {
            const unsigned char* tr = t.at(tracks + uint64_t{i} * k_track_block);
            if (!is_track(tr) || !is_data_mode(tr[0])) {
                continue;
            }
            const mds_track track{s,
                                  tr[0],
                                  get_u16le(tr + 0x10),
                                  get_u32le(tr + 0x24),
                                  get_u64le(tr + 0x28),
                                  get_u32le(tr + 0x34),
                                  track_end(t.at(tracks), blocks, i, lead_out)};
            if (first_of_session) {
                data->push_back(track);
                *chosen = data->size() - 1;
                found = true;
                first_of_session = false;
            } else if (data->size() < k_data_tracks_max) {
                data->push_back(track);
            }
        }
    }
    if (!found) {
        *why = reason_of(msg::mds_no_data_track);
        return false;
    }
    data->resize(*chosen + 1);  // the read track last, those after it left out
    return true;
}

// The image's name that the track's footer points to: bytes up to a zero,
// or UTF-16 (little-endian) units when its flag says so, as UTF-8; "*.mdf"
// stands for the descriptor's own base name (`named`) with ".mdf".
bool image_name(const table& t, const mds_track& tr, std::string* name, const std::string& named)
{
    if (!t.has(tr.footer, k_footer)) {
        return false;
    }
    const uint64_t at = get_u32le(t.at(tr.footer));
    const bool wide = get_u32le(t.at(tr.footer + 4)) != 0;
    name->clear();
    for (uint64_t p = at; name->size() < k_name_max; p += wide ? 2 : 1) {
        if (!t.has(p, wide ? 2 : 1)) {
            return false;
        }
        const uint32_t c = wide ? get_u16le(t.at(p)) : *t.at(p);
        if (c == 0) {
            break;
        }
        if (wide) {
            put_utf8(*name, c);  // a surrogate as it is: no name of the tool's disc needs one
        } else {
            *name += static_cast<char>(c);
        }
    }
    if (name->size() >= 2 && (*name)[0] == '*' && (*name)[1] == '.') {
        *name = base_name(named) + name->substr(1);
    }
    return !name->empty() && name->size() < k_name_max;
}

bool sectors_read(uint32_t sector_size)
{
    return sector_size == 2048 || sector_size == 2352 || sector_size == 2448;
}

disc_layout layout_of(const mds_track& tr)
{
    const uint32_t offset = tr.sector_size == 2048 ? 0 : (tr.mode & 0x0F) == 0x0A ? 16 : 24;
    return disc_layout{tr.start_offset, tr.sector_size, offset, tr.start_sector};
}

// The data tracks before the one read (the last of `data`), each from the
// image its footer names: the read track's own where it names the same.
void add_earlier(const input& in, const table& t, const std::vector<mds_track>& data,
                 const std::string& read_name, disc_volume* out)
{
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        const mds_track& tr = data[i];
        std::string name;
        std::string ignored;
        disc_track track{out->src, layout_of(tr), 0};
        if (!sectors_read(tr.sector_size) || tr.end <= tr.start_sector ||
            !image_name(t, tr, &name, in.name) ||
            (name != read_name && !in.beside.open(in.beside.ctx, name, &track.src, &ignored))) {
            continue;
        }
        const uint64_t in_image = tr.start_offset < track.src.size
                                      ? (track.src.size - tr.start_offset) / tr.sector_size
                                      : 0;
        track.blocks = std::min<uint64_t>(tr.end - tr.start_sector, in_image);
        disc_add_earlier(out, track);
    }
}

}  // namespace

verdict read_mds(const input& in, disc_volume* out, std::string* why)
{
    if (in.head_len < 16 || std::memcmp(in.head, "MEDIA DESCRIPTOR", 16) != 0) {
        return verdict::not_mine;
    }
    std::vector<unsigned char> bytes;
    if (in.src.size < k_header || in.src.size > k_descriptor_max) {
        *why = reason_of(msg::mds_damaged);
        return verdict::failed;
    }
    bytes.resize(static_cast<size_t>(in.src.size));
    if (!read_exact(in.src, 0, bytes.data(), bytes.size())) {
        *why = reason_of(msg::mds_unreadable);
        return verdict::failed;
    }
    const table t(std::move(bytes));
    std::vector<mds_track> data;
    size_t chosen = 0;
    if (!find_tracks(t, &data, &chosen, why)) {
        return verdict::failed;
    }
    const mds_track& tr = data[chosen];
    std::string name;
    if (!image_name(t, tr, &name, in.name)) {
        *why = reason_of(msg::mds_damaged);
        return verdict::failed;
    }
    if (!sectors_read(tr.sector_size)) {
        *why = reason_of(msg::mds_sector_size, {std::to_string(tr.sector_size)});
        return verdict::failed;
    }
    if (!open_beside(in, name, layout_of(tr), out, why)) {
        return verdict::failed;
    }
    if (out->layout.first_lba != 0) {
        add_earlier(in, t, data, name, out);
    }
    return verdict::read;
}

}  // namespace disc_formats
