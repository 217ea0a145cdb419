// The ISO 9660 reader: sector layout, volume descriptors, the root directory
// and the reads of the files listed there.  Every read goes through the
// disc_source and is checked against the image's size first.
#include "disc/disc.h"

#include <algorithm>
#include <cstring>

#include "disc/formats.h"
#include "disc/messages.h"
#include "disc/piece_buffer.h"

namespace {

constexpr uint32_t k_descriptor_block = 16;
// Volume descriptors looked at before giving up on a terminator.
constexpr uint32_t k_descriptor_max = 64;
constexpr uint8_t k_type_primary = 1;
constexpr uint8_t k_type_supplementary = 2;
constexpr uint8_t k_type_terminator = 255;
// Raw sectors fetched by one read of the source.
constexpr uint32_t k_run_sectors = 448;

constexpr unsigned char k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr unsigned char k_cd001[5] = {'C', 'D', '0', '0', '1'};

using disc_formats::get_u16le;
using disc_formats::get_u32le;
using disc_formats::read_exact;

// Where block `n` of the track (its own count, 0 at its first sector)
// begins in the image, user data included.
uint64_t block_at(const disc_layout& layout, uint64_t n)
{
    return layout.start + n * layout.sector_size + layout.data_offset;
}

// The blocks of a track that the image can hold: up to its end, a last
// sector cut short included.
uint64_t blocks_in_image(const disc_source& src, const disc_layout& layout)
{
    if (layout.start >= src.size) {
        return 0;
    }
    return (src.size - layout.start + layout.sector_size - 1) / layout.sector_size;
}

// The data track that holds the disc's block `lba`: the one read, or one
// of the earlier ones; false for a block in none of them.
bool track_of(const disc_volume& vol, uint64_t lba, disc_track* out)
{
    if (lba >= vol.layout.first_lba) {
        *out = disc_track{vol.src, vol.layout, blocks_in_image(vol.src, vol.layout)};
    } else {
        const auto after = std::upper_bound(vol.earlier.begin(), vol.earlier.end(), lba,
                                            [](uint64_t block, const disc_track& t) {
                                                return block < t.layout.first_lba;
                                            });
        if (after == vol.earlier.begin()) {
            return false;
        }
        *out = *(after - 1);
    }
    return lba - out->layout.first_lba < out->blocks;
}

// Reads the block of the disc's address `lba`; false for one in no track
// or outside the image.
bool read_block(const disc_volume& vol, uint64_t lba, unsigned char* block)
{
    disc_track t;
    return track_of(vol, lba, &t) &&
           read_exact(t.src, block_at(t.layout, lba - t.layout.first_lba), block, DISC_BLOCK);
}

// ---- Probing the layout --------------------------------------------------

bool has_iso_id(const unsigned char* descriptor)
{
    return std::memcmp(descriptor + 1, k_cd001, sizeof k_cd001) == 0;
}

}  // namespace

// The user-data offset of a raw sector from its header, 0 when the sector
// is no raw data sector of Mode 1 or Mode 2 Form 1.
uint32_t disc_formats::raw_data_offset(const unsigned char* sector)
{
    if (std::memcmp(sector, k_sync, sizeof k_sync) != 0) {
        return 0;
    }
    if (sector[15] == 1) {
        return 16;
    }
    if (sector[15] == 2 && (sector[18] & 0x20) == 0) {  // submode: Form 1
        return 24;
    }
    return 0;
}

void disc_formats::put_utf8(std::string& s, uint32_t c)
{
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

using disc_formats::put_utf8;
using disc_formats::raw_data_offset;

// Raw sectors of `sector_size` bytes: the descriptor block's sector opens
// with the sync pattern and holds a volume descriptor at its user data.
bool probe_raw(const disc_source& src, uint64_t start, uint32_t sector_size, disc_layout* out)
{
    unsigned char head[24];  // sync, header and the Mode 2 subheader
    if (!read_exact(src, start + uint64_t{k_descriptor_block} * sector_size, head, sizeof head)) {
        return false;
    }
    const uint32_t offset = raw_data_offset(head);
    if (offset == 0) {
        return false;
    }
    unsigned char descriptor[6];
    *out = disc_layout{start, sector_size, offset};
    return read_exact(src, block_at(*out, k_descriptor_block), descriptor, sizeof descriptor) &&
           has_iso_id(descriptor);
}

// ---- Names ---------------------------------------------------------------

// A Joliet name, UCS-2 big-endian (surrogate pairs as Windows reads them),
// as UTF-8; false when it cannot be turned: an odd length or an unpaired
// surrogate.
bool joliet_name(const unsigned char* p, size_t len, std::string* out)
{
    if (len % 2 != 0) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < len; i += 2) {
        uint32_t c = (uint32_t{p[i]} << 8) | p[i + 1];
        if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 4 > len) {
                return false;
            }
            const uint32_t low = (uint32_t{p[i + 2]} << 8) | p[i + 3];
            if (low < 0xDC00 || low >= 0xE000) {
                return false;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        put_utf8(*out, c);
    }
    return true;
}

// Drops the version suffix (";1") and the dot that ends a name without
// extension ("README.").  False for a name that is no name of a file in a
// folder: empty, "." or "..", or holding a NUL or a path separator.
bool tidy_name(std::string* name)
{
    const size_t semicolon = name->find(';');
    if (semicolon != std::string::npos) {
        name->erase(semicolon);
    }
    if (!name->empty() && name->back() == '.') {
        name->pop_back();
    }
    if (name->empty() || *name == "." || *name == "..") {
        return false;
    }
    return name->find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// ---- The root directory --------------------------------------------------

// Fields of a directory record.
constexpr size_t k_rec_min = 33;
constexpr size_t k_rec_extent = 2;
constexpr size_t k_rec_length = 10;
constexpr size_t k_rec_flags = 25;
constexpr size_t k_rec_unit = 26;
constexpr size_t k_rec_gap = 27;
constexpr size_t k_rec_name_len = 32;
constexpr uint8_t k_flag_folder = 0x02;
constexpr uint8_t k_flag_more_extents = 0x80;

// Where a volume keeps its root directory.
struct root_place {
    uint32_t extent;
    uint32_t length;
};

root_place root_of(const unsigned char* descriptor)
{
    const unsigned char* rec = descriptor + 156;
    return root_place{get_u32le(rec + k_rec_extent), get_u32le(rec + k_rec_length)};
}

// Lists one directory record, or leaves it out ("." and "..", a name that
// cannot be turned).  A record that continues a multi-extent file adds to
// the entry before it.
void list_record(const unsigned char* rec, size_t len, bool joliet, bool* continues,
                 std::vector<disc_file>* root)
{
    const size_t name_len = rec[k_rec_name_len];
    if (k_rec_min + name_len > len) {
        return;
    }
    const unsigned char* name = rec + k_rec_min;
    if (name_len == 1 && (name[0] == 0 || name[0] == 1)) {
        return;
    }
    disc_file f{};
    if (joliet) {
        if (!joliet_name(name, name_len, &f.name)) {
            return;
        }
    } else {
        f.name.assign(reinterpret_cast<const char*>(name), name_len);
    }
    const uint8_t flags = rec[k_rec_flags];
    const bool more = (flags & k_flag_more_extents) != 0;
    f.folder = (flags & k_flag_folder) != 0;
    f.extent = get_u32le(rec + k_rec_extent);
    f.length = get_u32le(rec + k_rec_length);
    const bool was_continued = *continues;
    *continues = more;
    if (!tidy_name(&f.name)) {
        return;
    }
    if (was_continued && !root->empty() && root->back().name == f.name) {
        disc_file& whole = root->back();
        whole.length += f.length;
        whole.size = whole.folder ? 0 : whole.length;
        return;
    }
    f.size = f.folder ? 0 : f.length;
    f.readable = !f.folder && !more && rec[k_rec_unit] == 0 && rec[k_rec_gap] == 0;
    root->push_back(f);
}

// Lists the records of one directory block; a record that would leave the
// block ends it, and so does a record of length 0.
void list_block(const unsigned char* block, bool joliet, bool* continues,
                std::vector<disc_file>* root)
{
    size_t pos = 0;
    while (pos + k_rec_min <= DISC_BLOCK) {
        const size_t len = block[pos];
        if (len < k_rec_min || pos + len > DISC_BLOCK) {
            return;
        }
        list_record(block + pos, len, joliet, continues, root);
        pos += len;
    }
}

bool read_root(const disc_volume& vol, root_place place, bool joliet, std::vector<disc_file>* root,
               std::string* why)
{
    if (place.length > DISC_ROOT_MAX) {
        *why = reason_of(msg::disc_root_too_large);
        return false;
    }
    const uint32_t blocks = (place.length + DISC_BLOCK - 1) / DISC_BLOCK;
    unsigned char block[DISC_BLOCK];
    bool continues = false;
    root->clear();
    for (uint32_t i = 0; i < blocks; ++i) {
        if (!read_block(vol, uint64_t{place.extent} + i, block)) {
            *why = reason_of(msg::disc_root_outside);
            return false;
        }
        list_block(block, joliet, &continues, root);
    }
    return true;
}

// ---- Volume descriptors --------------------------------------------------

bool is_joliet(const unsigned char* descriptor)
{
    const unsigned char* esc = descriptor + 88;
    return descriptor[0] == k_type_supplementary && esc[0] == '%' && esc[1] == '/' &&
           (esc[2] == '@' || esc[2] == 'C' || esc[2] == 'E');
}

// The descriptors of the set up to its terminator: the first primary one
// and the first Joliet one.
struct descriptor_set {
    bool primary = false;
    bool joliet = false;
    root_place primary_root{};
    root_place joliet_root{};
    uint16_t block_size = 0;
    uint32_t volume_blocks = 0;  // the volume space size of the primary one
};

descriptor_set read_descriptors(const disc_volume& vol)
{
    descriptor_set set;
    unsigned char d[DISC_BLOCK];
    for (uint32_t i = 0; i < k_descriptor_max; ++i) {
        if (!read_block(vol, uint64_t{vol.layout.first_lba} + k_descriptor_block + i, d) ||
            !has_iso_id(d) || d[0] == k_type_terminator) {
            break;
        }
        if (d[0] == k_type_primary && !set.primary) {
            set.primary = true;
            set.primary_root = root_of(d);
            set.block_size = get_u16le(d + 128);
            set.volume_blocks = get_u32le(d + 80);
        } else if (is_joliet(d) && !set.joliet) {
            set.joliet = true;
            set.joliet_root = root_of(d);
        }
    }
    return set;
}

// ---- Reading a file ------------------------------------------------------

// Reads `n` user bytes from byte `at` of the track (block `at / 2048`) of
// an image of raw sectors, a run of sectors per read of the source; 0 with
// the size of the run's buffer in `*no_room` when it cannot be had.
size_t read_raw(const disc_source& src, const disc_layout& layout, uint64_t at, unsigned char* buf,
                size_t n, size_t* no_room)
{
    const uint64_t first = at / DISC_BLOCK;
    const uint64_t last = (at + n - 1) / DISC_BLOCK;
    const uint64_t sectors = last - first + 1;
    const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(sectors, k_run_sectors));
    const size_t raw_size = size_t{run} * layout.sector_size;
    piece_buffer raw(raw_size);
    if (!raw) {
        *no_room = raw_size;
        return 0;
    }
    size_t done = 0;
    uint64_t lba = first;
    size_t skip = static_cast<size_t>(at % DISC_BLOCK);
    while (done < n) {
        const uint64_t from = layout.start + lba * layout.sector_size;
        if (from >= src.size) {
            break;
        }
        const uint64_t want = std::min<uint64_t>(last - lba + 1, run) * layout.sector_size;
        const size_t ask = static_cast<size_t>(std::min(want, src.size - from));
        const size_t got = src.read(src.ctx, from, raw.data(), ask);
        for (size_t s = 0; done < n; ++s) {
            const size_t begin = s * layout.sector_size + layout.data_offset + skip;
            if (begin >= got) {
                break;
            }
            const size_t piece = std::min({DISC_BLOCK - skip, n - done, got - begin});
            std::memcpy(buf + done, raw.data() + begin, piece);
            done += piece;
            skip = 0;
        }
        if (got < want) {
            break;
        }
        lba += want / layout.sector_size;
    }
    return done;
}

// The same from an image of 2048-byte sectors: one read of the source.
size_t read_cooked(const disc_source& src, const disc_layout& layout, uint64_t at,
                   unsigned char* buf, size_t n)
{
    const uint64_t from = layout.start + layout.data_offset + at;
    if (from >= src.size) {
        return 0;
    }
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(n, src.size - from));
    return src.read(src.ctx, from, buf, ask);
}

}  // namespace

bool disc_probe(const disc_source& src, uint64_t start, disc_layout* out, std::string* why)
{
    unsigned char descriptor[6];
    *out = disc_layout{start, DISC_BLOCK, 0};
    if (read_exact(src, block_at(*out, k_descriptor_block), descriptor, sizeof descriptor) &&
        has_iso_id(descriptor)) {
        return true;
    }
    for (uint32_t sector_size : {2352u, 2448u}) {
        if (probe_raw(src, start, sector_size, out)) {
            return true;
        }
    }
    *why = reason_of(msg::disc_no_volume);
    return false;
}

bool disc_add_earlier(disc_volume* vol, const disc_track& track)
{
    const disc_layout& l = track.layout;
    const uint64_t end = uint64_t{l.first_lba} + track.blocks;
    if (track.blocks == 0 || end > vol->layout.first_lba || l.sector_size < DISC_BLOCK ||
        l.data_offset > l.sector_size - DISC_BLOCK) {
        return false;
    }
    const auto after = std::upper_bound(vol->earlier.begin(), vol->earlier.end(), l.first_lba,
                                        [](uint64_t block, const disc_track& t) {
                                            return block < t.layout.first_lba;
                                        });
    if (after != vol->earlier.end() && end > after->layout.first_lba) {
        return false;
    }
    if (after != vol->earlier.begin() &&
        uint64_t{(after - 1)->layout.first_lba} + (after - 1)->blocks > l.first_lba) {
        return false;
    }
    vol->earlier.insert(after, track);
    return true;
}

namespace {

// Where its volume would end in the image (its sectors as the image lays
// them out), where that is beyond the image's end: the image is cut short.
// 0 otherwise.
uint64_t end_past_image(const disc_volume& vol)
{
    const disc_layout& l = vol.layout;
    if (vol.volume_blocks <= l.first_lba) {
        return 0;
    }
    const uint64_t end = l.start + uint64_t{vol.volume_blocks - l.first_lba} * l.sector_size;
    return end > vol.src.size ? end : 0;
}

// The reason `id` of an image cut short whose volume ends at `end`: by how
// much, where its volume ends and where the file does.
std::string cut_short(msg id, const disc_volume& vol, uint64_t end)
{
    return reason_of(id, {std::to_string(end - vol.src.size), std::to_string(end),
                          std::to_string(vol.src.size)});
}

// True when the last byte of `f`, a file of the track read, lies past the
// end of the image.
bool ends_past_image(const disc_volume& vol, const disc_file& f)
{
    if (!f.readable || f.length == 0 || f.extent < vol.layout.first_lba) {
        return false;
    }
    const uint64_t last = uint64_t{f.length} - 1;
    const uint64_t block = uint64_t{f.extent} - vol.layout.first_lba + last / DISC_BLOCK;
    return block_at(vol.layout, block) + last % DISC_BLOCK >= vol.src.size;
}

// An image that ends inside the block of its first volume descriptor, after
// the descriptor's mark: cut short, by how much it cannot tell.
void tell_if_cut_in_descriptor(const disc_volume& vol, std::string* why)
{
    const uint64_t at = block_at(vol.layout, k_descriptor_block);
    unsigned char mark[6];
    if (vol.src.size < at + DISC_BLOCK && read_exact(vol.src, at, mark, sizeof mark) &&
        has_iso_id(mark)) {
        *why = reason_of(msg::disc_cut_in_descriptor, {std::to_string(vol.src.size)});
    }
}

}  // namespace

bool disc_open(const disc_source& src, const disc_layout& layout, disc_volume* out,
               std::string* why)
{
    out->src = src;
    out->layout = layout;
    out->earlier.clear();
    const descriptor_set set = read_descriptors(*out);
    out->volume_blocks = set.volume_blocks;
    if (!set.primary) {
        *why = reason_of(msg::disc_no_volume);
        tell_if_cut_in_descriptor(*out, why);
        return false;
    }
    if (set.block_size != DISC_BLOCK) {
        *why = reason_of(msg::disc_block_size);
        return false;
    }
    out->joliet = set.joliet && read_root(*out, set.joliet_root, true, &out->root, why);
    if (out->joliet || read_root(*out, set.primary_root, false, &out->root, why)) {
        return true;
    }
    const uint64_t end = end_past_image(*out);
    if (end != 0) {
        *why = cut_short(msg::disc_cut_short, *out, end);
    }
    return false;
}

std::string disc_cut_short(const disc_volume& vol)
{
    const uint64_t end = end_past_image(vol);
    const bool any_past = std::any_of(vol.root.begin(), vol.root.end(),
                                      [&](const disc_file& f) { return ends_past_image(vol, f); });
    if (end == 0 || !any_past) {
        return "";
    }
    return cut_short(msg::disc_cut_short_files, vol, end);
}

bool disc_list_folder(const disc_volume& vol, const disc_file& folder, std::vector<disc_file>* out,
                      std::string* why)
{
    if (!folder.folder) {
        out->clear();
        return true;
    }
    return read_root(vol, root_place{folder.extent, folder.length}, vol.joliet, out, why);
}

size_t disc_read(const disc_volume& vol, const disc_file& file, uint64_t offset, void* buf,
                 size_t n, size_t* no_room)
{
    size_t ignored = 0;
    no_room = no_room ? no_room : &ignored;
    *no_room = 0;
    disc_track t;
    if (!file.readable || offset >= file.length || !track_of(vol, file.extent, &t)) {
        return 0;
    }
    // Nothing past the end of the track that holds the file's first block.
    const uint64_t into = uint64_t{file.extent} - t.layout.first_lba;
    const uint64_t room = (t.blocks - into) * DISC_BLOCK;
    if (offset >= room) {
        return 0;
    }
    n = static_cast<size_t>(std::min<uint64_t>({n, file.length - offset, room - offset}));
    if (n == 0) {
        return 0;
    }
    const uint64_t at = into * DISC_BLOCK + offset;
    unsigned char* out = static_cast<unsigned char*>(buf);
    if (t.layout.sector_size == DISC_BLOCK) {
        return read_cooked(t.src, t.layout, at, out, n);
    }
    return read_raw(t.src, t.layout, at, out, n, no_room);
}
