// Nero's image (".nrg"): the disc's sectors first, then a chain of chunks
// (an ID, a 32-bit big-endian length, the data) that the end of the file
// points to: "NERO" and a 32-bit offset in the last 8 bytes (version 1), or
// "NER5" and a 64-bit offset in the last 12 (version 2).  All numbers are
// big-endian.
//
// Disc-at-once: DAOI (DAOX in version 2) lists each track's sector size,
// mode and the offsets of its index 0, index 1 and end in the file; CUES
// (CUEX) gives the disc's address of every index.  Track-at-once: ETNF
// (ETN2) lists each track's offset, length, mode and start on the disc.
// A SINF closes each session; MTYP and the others are skipped; END! ends
// the chain.
#include <cstring>
#include <vector>

#include "disc/formats.h"
#include "disc/messages.h"

namespace disc_formats {

namespace {

// Chunks looked at before giving up on an END!, and the largest one read.
constexpr uint32_t k_chunks_max = 1024;
constexpr uint32_t k_chunk_read_max = 64 * 1024;
constexpr int k_tracks = 100;

struct nrg_track {
    uint32_t session;
    uint32_t number;  // 0 when the chunk gives none (track-at-once)
    uint32_t sector_size;
    uint32_t data_offset;
    uint64_t start;      // the byte of its index 1
    uint32_t first_lba;  // its disc's address, where the track's chunk gives it
    uint64_t end;        // the byte after its last sector
};

struct nrg_disc {
    std::vector<nrg_track> tracks;
    int32_t index1[k_tracks] = {};  // the disc's address of each track's index 1
    bool has_index1[k_tracks] = {};
};

// A mode byte's sector layout; false for audio and for modes whose sectors
// hold no volume.
bool data_mode(uint32_t mode, uint32_t* sector_size, uint32_t* data_offset)
{
    static const struct {
        uint32_t mode, sector_size, data_offset;
    } modes[] = {
        {0x00, 2048, 0},  {0x02, 2048, 0},  {0x03, 2336, 8},  {0x05, 2352, 16},
        {0x06, 2352, 24}, {0x0F, 2448, 16}, {0x11, 2448, 24},
    };
    for (const auto& m : modes) {
        if (m.mode == mode) {
            *sector_size = m.sector_size;
            *data_offset = m.data_offset;
            return true;
        }
    }
    return false;
}

uint32_t from_bcd(uint8_t b)
{
    return (b >> 4) * 10u + (b & 0x0Fu);
}

// CUES / CUEX: blocks of 8 bytes, the track and index in BCD, then the
// disc's address: a zero byte, minutes, seconds and frames (CUES, counting
// the 150 sectors of the first pregap) or a signed block address (CUEX).
void read_cues(const std::vector<unsigned char>& d, bool extended, nrg_disc* disc)
{
    for (size_t at = 0; at + 8 <= d.size(); at += 8) {
        const unsigned char* e = &d[at];
        const uint32_t track = from_bcd(e[1]);
        if (track < 1 || track >= k_tracks || from_bcd(e[2]) != 1) {
            continue;
        }
        int64_t lba;
        if (extended) {
            lba = static_cast<int32_t>(get_u32be(e + 4));
        } else {
            lba = (int64_t{e[5]} * 60 + e[6]) * 75 + e[7] - k_pregap_sectors;
        }
        if (lba >= 0 && lba <= INT32_MAX) {
            disc->index1[track] = static_cast<int32_t>(lba);
            disc->has_index1[track] = true;
        }
    }
}

// DAOI / DAOX: a header of 22 bytes (its own length, the catalogue number,
// the kind of disc, the first and last track), then a block per track.
bool read_dao(const std::vector<unsigned char>& d, bool extended, uint32_t session, nrg_disc* disc)
{
    const size_t block = extended ? 42 : 30;
    if (d.size() < 22) {
        return false;
    }
    const uint32_t first = d[20];
    const uint32_t last = d[21];
    if (first < 1 || last < first || last >= k_tracks ||
        22 + (last - first + 1) * block > d.size()) {
        return false;
    }
    for (uint32_t t = first; t <= last; ++t) {
        const unsigned char* e = &d[22 + (t - first) * block];
        const uint32_t sector_size = (uint32_t{e[12]} << 8) | e[13];
        uint32_t mode_size = 0;
        uint32_t offset = 0;
        if (!data_mode(e[14], &mode_size, &offset)) {
            continue;
        }
        if (sector_size != 2048 && sector_size != 2336 && sector_size != 2352 &&
            sector_size != 2448) {
            continue;
        }
        if (sector_size != mode_size) {  // the size decides where the user bytes are
            offset = sector_size == 2048 ? 0 : sector_size == 2336 ? 8 : offset ? offset : 16;
        }
        const uint64_t index1 = extended ? get_u64be(e + 26) : get_u32be(e + 22);
        const uint64_t end = extended ? get_u64be(e + 34) : get_u32be(e + 26);
        disc->tracks.push_back(nrg_track{session, t, sector_size, offset, index1, 0, end});
    }
    return true;
}

// ETNF / ETN2: a block per track: its offset and length in the file, its
// mode and its start on the disc.
bool read_etn(const std::vector<unsigned char>& d, bool extended, uint32_t session, nrg_disc* disc)
{
    const size_t block = extended ? 32 : 20;
    if (d.size() % block != 0 || d.size() / block >= k_tracks) {
        return false;
    }
    for (size_t at = 0; at < d.size(); at += block) {
        const unsigned char* e = &d[at];
        const uint64_t offset = extended ? get_u64be(e) : get_u32be(e);
        const uint64_t length = extended ? get_u64be(e + 8) : get_u32be(e + 4);
        const uint32_t mode = get_u32be(e + (extended ? 16 : 8));
        const uint32_t lba = get_u32be(e + (extended ? 20 : 12));
        uint32_t sector_size = 0;
        uint32_t data_offset = 0;
        if (data_mode(mode, &sector_size, &data_offset)) {
            disc->tracks.push_back(
                nrg_track{session, 0, sector_size, data_offset, offset, lba, offset + length});
        }
    }
    return true;
}

// Where the chain starts, from the last bytes of the file.
bool chain_start(const disc_source& src, uint64_t* at, bool* v2)
{
    unsigned char tail[12];
    if (src.size < sizeof tail || !read_exact(src, src.size - sizeof tail, tail, sizeof tail)) {
        return false;
    }
    if (std::memcmp(tail, "NER5", 4) == 0) {
        *at = get_u64be(tail + 4);
        *v2 = true;
        return true;
    }
    if (std::memcmp(tail + 4, "NERO", 4) == 0) {
        *at = get_u32be(tail + 8);
        *v2 = false;
        return true;
    }
    return false;
}

bool is_id(const unsigned char* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

// Follows the chain to END!; false when it is damaged.
bool read_chain(const disc_source& src, uint64_t at, nrg_disc* disc)
{
    uint32_t session = 0;
    for (uint32_t n = 0; n < k_chunks_max; ++n) {
        unsigned char head[8];
        if (!read_exact(src, at, head, sizeof head)) {
            return false;
        }
        if (is_id(head, "END!")) {
            return true;
        }
        const uint32_t size = get_u32be(head + 4);
        const bool cues = is_id(head, "CUES") || is_id(head, "CUEX");
        const bool dao = is_id(head, "DAOI") || is_id(head, "DAOX");
        const bool etn = is_id(head, "ETNF") || is_id(head, "ETN2");
        if (cues || dao || etn) {
            if (size > k_chunk_read_max) {
                return false;
            }
            std::vector<unsigned char> d(size);
            if (!read_exact(src, at + 8, d.data(), d.size())) {
                return false;
            }
            if (cues) {
                read_cues(d, head[3] == 'X', disc);
            } else if (dao ? !read_dao(d, head[3] == 'X', session, disc)
                           : !read_etn(d, head[3] == '2', session, disc)) {
                return false;
            }
        } else if (is_id(head, "SINF")) {
            ++session;
        }
        at += 8 + uint64_t{size};
    }
    return false;
}

// A track's layout: its disc's address from the cue sheet where it has
// one, else from the track's own chunk.
disc_layout layout_of(const nrg_disc& disc, const nrg_track& t)
{
    uint32_t lba = t.first_lba;
    if (t.number > 0 && disc.has_index1[t.number]) {
        lba = static_cast<uint32_t>(disc.index1[t.number]);
    }
    return disc_layout{t.start, t.sector_size, t.data_offset, lba};
}

}  // namespace

verdict read_nrg(const input& in, disc_volume* out, std::string* why)
{
    uint64_t at = 0;
    bool v2 = false;
    if (!chain_start(in.src, &at, &v2)) {
        return verdict::not_mine;
    }
    nrg_disc disc;
    const bool chain = read_chain(in.src, at, &disc);
    if (!chain || disc.tracks.empty()) {
        // Four bytes that only look like the mark end some other image.
        if (read_plain(in, out, why) == verdict::read) {
            return verdict::read;
        }
        *why = reason_of(chain ? msg::nrg_no_data_track : msg::nrg_damaged);
        return verdict::failed;
    }
    // The first data track of the last session that has one.
    const nrg_track* chosen = &disc.tracks.front();
    for (const nrg_track& t : disc.tracks) {
        if (t.session > chosen->session) {
            chosen = &t;
        }
    }
    if (!open_track(in.src, layout_of(disc, *chosen), out, why)) {
        return verdict::failed;
    }
    if (out->layout.first_lba != 0) {
        // The data tracks before it, whose blocks a later session's
        // directories may name.
        for (const nrg_track* t = &disc.tracks.front(); t != chosen; ++t) {
            const uint64_t blocks = t->end > t->start ? (t->end - t->start) / t->sector_size : 0;
            disc_add_earlier(out, disc_track{in.src, layout_of(disc, *t), blocks});
        }
    }
    return verdict::read;
}

}  // namespace disc_formats
