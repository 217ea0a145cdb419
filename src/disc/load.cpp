// Telling the kind of a rip from its bytes: each reader in turn bids on the
// file, the first that knows it reads it.  Also what the readers share, and
// the plain image: the volume at byte 0, or after a pregap kept before it.
#include <algorithm>
#include <cstring>

#include "disc/formats.h"
#include "disc/messages.h"

namespace disc_formats {

namespace {

// The readers in the order they bid: the refused kinds first, so that
// their plain word comes before any other reason; the packed image, whose
// bytes the others then read; the companion named alone; the kinds told
// by a mark of their own; a drive's last session, then the plain image;
// and the text formats last, whose words a damaged image could hold.
constexpr reader k_readers[] = {
    read_refused, read_ecm,   read_sub,    read_nrg, read_mds, read_ccd,
    read_session, read_plain, read_pregap, read_toc, read_cue,
};

}  // namespace

bool read_exact(const disc_source& src, uint64_t at, void* buf, size_t n)
{
    if (at > src.size || n > src.size - at) {
        return false;
    }
    return n == 0 || src.read(src.ctx, at, buf, n) == n;
}

bool read_text(const disc_source& src, std::string* text)
{
    if (src.size > k_descriptor_max) {
        return false;
    }
    text->assign(static_cast<size_t>(src.size), '\0');
    return read_exact(src, 0, &(*text)[0], text->size()) && text->find('\0') == std::string::npos;
}

bool raw_sector_lba(const disc_source& src, uint64_t at, uint32_t* lba)
{
    unsigned char head[24];  // sync, header and the Mode 2 subheader
    if (!read_exact(src, at, head, sizeof head) || raw_data_offset(head) == 0) {
        return false;
    }
    uint32_t digits[3];
    for (int i = 0; i < 3; ++i) {
        const unsigned char b = head[12 + i];
        if ((b >> 4) > 9 || (b & 0x0F) > 9) {
            return false;
        }
        digits[i] = (b >> 4) * 10u + (b & 0x0Fu);
    }
    if (digits[1] >= 60 || digits[2] >= 75) {
        return false;
    }
    const uint32_t frames = (digits[0] * 60 + digits[1]) * 75 + digits[2];
    if (frames < k_pregap_sectors) {
        return false;
    }
    *lba = frames - k_pregap_sectors;
    return true;
}

bool open_track(const disc_source& src, disc_layout layout, disc_volume* out, std::string* why)
{
    if (layout.start >= src.size) {  // a descriptor's word for a track that is not there
        *why = reason_of(msg::disc_no_volume);
        return false;
    }
    if (layout.sector_size >= 2352) {
        // The sector that holds the first volume descriptor tells its mode.
        unsigned char head[24];
        if (read_exact(src, layout.start + 16ull * layout.sector_size, head, sizeof head) &&
            raw_data_offset(head) != 0) {
            layout.data_offset = raw_data_offset(head);
        }
        uint32_t lba = 0;
        uint32_t later = 0;
        if (raw_sector_lba(src, layout.start, &lba) &&
            raw_sector_lba(src, layout.start + 16ull * layout.sector_size, &later) &&
            later == lba + 16) {
            layout.first_lba = lba;
        }
    }
    if (disc_open(src, layout, out, why)) {
        return true;
    }
    // A track mastered on its own, its addresses counting from its own
    // start though it does not start the disc, as some rips are.
    std::string first_why = *why;
    if (layout.first_lba != 0) {
        layout.first_lba = 0;
        if (disc_open(src, layout, out, why)) {
            return true;
        }
    }
    *why = first_why;
    return false;
}

bool open_beside(const input& in, const std::string& name, const disc_layout& layout,
                 disc_volume* out, std::string* why)
{
    disc_source src{};
    if (!in.beside.open(in.beside.ctx, name, &src, why) || !open_track(src, layout, out, why)) {
        *why = shown_name(name) + ": " + *why;
        return false;
    }
    return true;
}

std::string base_name(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = last.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        last.erase(dot);
    }
    return last;
}

bool has_extension(const std::string& name, const char* ext)
{
    const size_t n = std::strlen(ext);
    if (name.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(name[name.size() - n + i]);
        const unsigned char b = static_cast<unsigned char>(ext[i]);
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b)) {
            return false;
        }
    }
    return true;
}

bool same_word(const std::string& word, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    if (word.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != static_cast<unsigned char>(keyword[i])) {
            return false;
        }
    }
    return true;
}

uint16_t get_u16le(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get_u32le(const unsigned char* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint64_t get_u64le(const unsigned char* p)
{
    return uint64_t{get_u32le(p)} | (uint64_t{get_u32le(p + 4)} << 32);
}

uint32_t get_u32be(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint64_t get_u64be(const unsigned char* p)
{
    return (uint64_t{get_u32be(p)} << 32) | get_u32be(p + 4);
}

bool read_head(input* in)
{
    in->head_len = static_cast<size_t>(std::min<uint64_t>(in->src.size, sizeof in->head));
    return read_exact(in->src, 0, in->head, in->head_len);
}

// ---- A drive's disc and the plain image -----------------------------------

// The last session of a drive's disc where the drive says it starts: its
// blocks lie at 2048 bytes each from the start of the disc, as those of
// the sessions before it, which are kept for the files of theirs that its
// root lists.  Not the drive's word where no volume starts there: the disc
// is then read as any image is.
verdict read_session(const input& in, disc_volume* out, std::string* why)
{
    const uint32_t first = in.src.last_session;
    disc_layout layout;
    if (first == 0 || !disc_probe(in.src, uint64_t{first} * DISC_BLOCK, &layout, why) ||
        layout.sector_size != DISC_BLOCK) {
        return verdict::not_mine;
    }
    layout.first_lba = first;
    if (!open_track(in.src, layout, out, why)) {
        return verdict::failed;
    }
    // (Refused for a session whose addresses count from its own start.)
    disc_add_earlier(out, disc_track{in.src, disc_layout{0, DISC_BLOCK, 0, 0}, first});
    return verdict::read;
}

verdict read_plain(const input& in, disc_volume* out, std::string* why)
{
    disc_layout layout;
    if (!disc_probe(in.src, 0, &layout, why)) {
        return verdict::not_mine;
    }
    return open_track(in.src, layout, out, why) ? verdict::read : verdict::failed;
}

// A dump that keeps the first track's pregap: its 150 sectors before the
// track, of any of the three sizes.
verdict read_pregap(const input& in, disc_volume* out, std::string* why)
{
    for (uint64_t sector_size : {2048u, 2352u, 2448u}) {
        disc_layout layout;
        if (disc_probe(in.src, k_pregap_sectors * sector_size, &layout, why) &&
            layout.sector_size == sector_size) {
            return open_track(in.src, layout, out, why) ? verdict::read : verdict::failed;
        }
    }
    return verdict::not_mine;
}

}  // namespace disc_formats

std::string shown_name(std::string name)
{
    for (char& c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return name;
}

bool disc_load(const disc_source& src, const std::string& name, const disc_beside& beside,
               disc_volume* out, std::string* why)
{
    disc_formats::input in{src, name, beside, {}, 0};
    if (!disc_formats::read_head(&in)) {
        const std::string reason = src.failure ? src.failure(src.ctx) : "";
        *why = reason.empty() ? reason_of(msg::load_unreadable) : reason;
        return false;
    }
    for (disc_formats::reader bid : disc_formats::k_readers) {
        why->clear();
        switch (bid(in, out, why)) {
        case disc_formats::verdict::read:
            return true;
        case disc_formats::verdict::failed:
            return false;
        case disc_formats::verdict::not_mine:
            break;
        }
    }
    *why = reason_of(src.size == 0 ? msg::load_empty_file : msg::load_not_an_image);
    return false;
}
