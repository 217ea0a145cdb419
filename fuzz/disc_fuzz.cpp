// libFuzzer target: the disc reader on arbitrary rips, named as a user names
// them, with the files beside them.  An input is:
//
//   a header of 6 bytes:
//     [0]    the file named: the image (0), or a descriptor (1 control
//            file, 2 sheet, 3 subchannel file, 4 Media Descriptor, 5 table
//            of contents), modulo 6
//     [1]    its name: one of k_bases (modulo 8), then (divided by 8) the
//            image's extension of k_image_extensions, or the descriptor's
//            own extension in lower (even) or upper case (odd)
//     [2]    the files beside it: two bits for each of the first four names
//            asked for, in the order first asked: 0 the image, 1 and 2 the
//            first and the second piece, 3 none (it fails to open); a later
//            name gets the image
//     [3]    the sector size of the image's runs of empty sectors: 2048,
//            2352, 2448 or 2336, modulo 4
//     [4..5] the drive's word for the block where its last session starts
//            (0: none)
//   for a descriptor, its length in two bytes and its text;
//   two pieces, each its length in two bytes and its bytes;
//   the image, to the end: segments, each a tag byte and
//     (even) a length in two bytes and that many bytes as they are, or
//     (odd)  a count of empty sectors in two bytes and the disc's address of
//            the first in two more: zeros, or (tag / 2 % 3 of 1 or 2) raw
//            sectors of Mode 1 or Mode 2 Form 1 that hold only their sync
//            and their header (of 2336 bytes, only the subheader), as an
//            image holds the sectors that carry nothing (the system area,
//            a kept pregap, the start of a later session);
//   the sixteenth segment takes all that is left.
//
// So the inputs stay small while the volume lies as far into the image as a
// real rip puts it.  Every length is cut to what the input holds.  The volume
// found is opened, and every readable file of its root read whole and in odd
// pieces, which must give the same bytes; every name asked for is cut into
// its parts as the platform looks for it; and the descriptor's text is also
// parsed as a CUE sheet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "platform/os.h"

namespace {

// ---- The input, taken apart -------------------------------------------------

// The input's bytes from a cursor on: numbers and runs, nothing past its end.
struct cursor {
    const uint8_t* p;
    size_t left;

    unsigned byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    unsigned u16()
    {
        const unsigned lo = byte();
        return lo | (byte() << 8);
    }
    // Up to `n` bytes, as many as are left.
    const uint8_t* take(size_t n, size_t* got)
    {
        *got = std::min(n, left);
        const uint8_t* at = p;
        p += *got;
        left -= *got;
        return at;
    }
};

// A file of the input's bytes as they are.
struct bytes_file {
    const uint8_t* data;
    size_t size;
};

size_t read_bytes(void* ctx, uint64_t at, void* buf, size_t n)
{
    const bytes_file* f = static_cast<const bytes_file*>(ctx);
    if (at >= f->size)
        return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, f->size - at));
    std::memcpy(buf, f->data + at, n);
    return n;
}

// The most empty sectors that an image holds, all its runs together, so
// that every input reads in a moment: a kept pregap and a few system areas.
constexpr uint64_t k_run_sectors_max = 2048;
constexpr size_t k_segments_max = 16;

constexpr unsigned char k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// One segment of the image: bytes of the input, or a run of empty sectors.
struct segment {
    uint64_t at;  // its first byte in the image
    uint64_t size;
    const uint8_t* data;  // nullptr for a run
    unsigned mode;        // a run's sectors: 0 zeros, 1 or 2 raw of that mode
    uint32_t address;     // a run's first sector's address on the disc
};

uint8_t bcd(uint32_t n)
{
    return static_cast<uint8_t>(((n / 10) << 4) | (n % 10));
}

// The image of segments, read as one file.
class sparse_image {
public:
    sparse_image(cursor* in, uint32_t sector_size) : sector_size_(sector_size)
    {
        uint64_t run_sectors = 0;
        while (in->left > 0) {
            const unsigned tag = in->byte();
            segment s{size_, 0, nullptr, 0, 0};
            if (tag % 2 == 1) {
                const uint64_t count = std::min<uint64_t>(in->u16(),
                                                          k_run_sectors_max - run_sectors);
                s.address = in->u16();
                s.mode = sector_size == 2048 ? 0 : tag / 2 % 3;
                s.size = count * sector_size;
                run_sectors += count;
            } else {
                size_t got = 0;
                const bool last = segments_.size() + 1 == k_segments_max;
                s.data = in->take(last ? in->left : in->u16(), &got);
                s.size = got;
            }
            if (s.size != 0) {
                segments_.push_back(s);
                size_ += s.size;
            }
            if (segments_.size() == k_segments_max)
                break;
        }
    }

    disc_source source() { return disc_source{this, read, size_}; }

private:
    static size_t read(void* ctx, uint64_t at, void* buf, size_t n)
    {
        return static_cast<sparse_image*>(ctx)->read_at(at, static_cast<uint8_t*>(buf), n);
    }

    size_t read_at(uint64_t at, uint8_t* buf, size_t n)
    {
        size_t done = 0;
        for (const segment& s : segments_) {
            if (done == n)
                break;
            if (at + done >= s.at + s.size)
                continue;
            const uint64_t into = at + done - s.at;
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(n - done, s.size - into));
            if (s.data)
                std::memcpy(buf + done, s.data + into, piece);
            else
                empty_sectors(s, into, buf + done, piece);
            done += piece;
        }
        return done;
    }

    // Bytes of a run: zeros, but for the sync and header of a raw sector,
    // or the subheader of a 2336-byte one.
    void empty_sectors(const segment& s, uint64_t into, uint8_t* buf, size_t n) const
    {
        std::memset(buf, 0, n);
        if (s.mode == 0)
            return;
        for (uint64_t sector = into / sector_size_; sector * sector_size_ < into + n; ++sector) {
            uint8_t head[24] = {};
            uint64_t head_len = sizeof head;
            if (sector_size_ == 2336) {
                head[2] = head[6] = 0x08;  // subheader: data, Form 1
                head_len = 8;
            } else {
                std::memcpy(head, k_sync, sizeof k_sync);
                const uint32_t frames = s.address + static_cast<uint32_t>(sector) + 150;
                head[12] = bcd(frames / 4500 % 100);
                head[13] = bcd(frames / 75 % 60);
                head[14] = bcd(frames % 75);
                head[15] = static_cast<uint8_t>(s.mode);
                if (s.mode == 2)
                    head[18] = head[22] = 0x08;
            }
            const uint64_t begin = sector * sector_size_;
            for (uint64_t i = std::max(begin, into); i < std::min(begin + head_len, into + n); ++i)
                buf[i - into] = head[i - begin];
        }
    }

    uint32_t sector_size_;
    std::vector<segment> segments_;
    uint64_t size_ = 0;
};

// ---- The files beside the one named ------------------------------------------

// The base names that an input may be named by: plain, with spaces, below
// folders as either system writes them, in Japanese (UTF-8 and Shift_JIS),
// with dots of their own, and none at all.
const char* const k_bases[] = {
    "game",
    "Disc 1",
    "rips/My Game",
    "C:\\rips\\GAME",
    "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0",  // ゲーム
    "\x83\x51\x81\x5b\x83\x80",              // ゲーム in Shift_JIS
    "v1.0.final",
    "",
};
const char* const k_image_extensions[] = {".iso", ".bin", ".img", ".mdf",
                                          ".ecm", ".nrg", ".sub", ""};
const char* const k_descriptor_extensions[] = {".ccd", ".cue", ".sub", ".mds", ".toc"};

std::string named_as(unsigned kind, unsigned name)
{
    std::string out = k_bases[name % 8];
    if (kind == 0)
        return out + k_image_extensions[name / 8 % 8];
    std::string ext = k_descriptor_extensions[kind - 1];
    if (name / 8 % 2 == 1)
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out + ext;
}

// A name that a descriptor gives, cut as the platform cuts it to find the
// file: its parts hold no separator, are never "." or empty, and rejoin
// into no more bytes than the name had.
void check_name(const std::string& name)
{
    const std::vector<std::string> parts = name_parts(name);
    size_t bytes = 0;
    for (const std::string& part : parts) {
        const bool separated = part.find_first_of("/\\") != std::string::npos;
        if (part.empty() || part == "." || (is_utf8(name) && separated))
            std::abort();
        bytes += part.size();
    }
    if (bytes > name.size() || beside_tries(parts).size() > 2)
        std::abort();
}

// The image, the two pieces, and which of them each name asked for opens.
struct beside_files {
    sparse_image* image;
    bytes_file pieces[2];
    unsigned map;
    std::vector<std::string> asked;  // each name once, in the order first asked
};

bool open_beside(void* ctx, const std::string& name, disc_source* out, std::string* why)
{
    check_name(name);
    if (name.empty()) {
        *why = "no name";
        return false;
    }
    auto* files = static_cast<beside_files*>(ctx);
    const size_t k = static_cast<size_t>(std::find(files->asked.begin(), files->asked.end(), name) -
                                         files->asked.begin());
    if (k == files->asked.size())
        files->asked.push_back(name);
    const unsigned which = k < 4 ? (files->map >> (2 * k)) & 3 : 0;
    if (which == 3) {
        *why = "No such file or directory";
        return false;
    }
    *out = which == 0
               ? files->image->source()
               : disc_source{&files->pieces[which - 1], read_bytes, files->pieces[which - 1].size};
    return true;
}

// ---- What the reader must hold to -------------------------------------------

std::vector<uint8_t> read_whole(const disc_volume& vol, const disc_file& f)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(65536);
    size_t got;
    while ((got = disc_read(vol, f, out.size(), buf.data(), buf.size())) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(got));
    return out;
}

// The same file in pieces of changing odd sizes, each into a buffer of its
// exact size.
void check_pieces(const disc_volume& vol, const disc_file& f, const std::vector<uint8_t>& whole)
{
    static const size_t sizes[] = {1, 777, 2047, 2049, 5000};
    uint64_t offset = 0;
    for (size_t i = 0;; ++i) {
        const size_t n = sizes[i % (sizeof sizes / sizeof sizes[0])];
        std::unique_ptr<uint8_t[]> buf(new uint8_t[n]);
        const size_t got = disc_read(vol, f, offset, buf.get(), n);
        if (got == 0)
            break;
        if (got > n || offset + got > whole.size() ||
            std::memcmp(buf.get(), whole.data() + offset, got) != 0)
            std::abort();
        offset += got;
    }
    if (offset != whole.size())
        std::abort();
}

// The earlier tracks lie one after the other, all before the track read.
void check_earlier(const disc_volume& vol)
{
    uint64_t end = 0;
    for (const disc_track& t : vol.earlier) {
        if (t.blocks == 0 || t.layout.first_lba < end)
            std::abort();
        end = uint64_t{t.layout.first_lba} + t.blocks;
    }
    if (end > vol.layout.first_lba)
        std::abort();
}

void check_volume(const disc_volume& vol)
{
    check_earlier(vol);
    bool any_cut = false;
    for (const disc_file& f : vol.root) {
        if (f.name.empty() || (f.folder && f.size != 0))
            std::abort();
        const std::vector<uint8_t> whole = read_whole(vol, f);
        if (whole.size() > f.length || (!f.readable && !whole.empty()))
            std::abort();
        any_cut = any_cut || (f.readable && whole.size() < f.length);
        check_pieces(vol, f, whole);
        // A folder of the root is listed as the root is, or refused with a
        // reason; its entries are never a file of the root's size rules.
        std::vector<disc_file> inside;
        std::string why;
        if (!disc_list_folder(vol, f, &inside, &why) && why.empty())
            std::abort();
        for (const disc_file& g : inside)
            if (g.name.empty() || (g.folder && g.size != 0))
                std::abort();
    }
    // The image is told cut short only where a file of its root is.
    if (!disc_cut_short(vol).empty() && !any_cut)
        std::abort();
}

void parse_sheet(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size)
        std::memcpy(text.get(), data, size);
    cue_track track;
    std::string why;
    if (cue_parse(text.get(), size, &track, &why)) {
        if (track.file.empty() || track.layout.sector_size == 0)
            std::abort();
    } else if (why.empty()) {
        std::abort();
    }
}

void read_disc(const uint8_t* data, size_t size)
{
    static const uint32_t sector_sizes[] = {2048, 2352, 2448, 2336};
    cursor in{data, size};
    const unsigned kind = in.byte() % 6;
    const unsigned name = in.byte();
    const unsigned map = in.byte();
    const uint32_t sector_size = sector_sizes[in.byte() % 4];
    const uint32_t last_session = in.u16();
    size_t text_len = 0;
    const uint8_t* text = kind == 0 ? nullptr : in.take(in.u16(), &text_len);
    // Each piece in a buffer of its exact size, so that a read past its end
    // is caught.
    std::unique_ptr<uint8_t[]> kept[2];
    bytes_file pieces[2];
    for (int i = 0; i < 2; ++i) {
        size_t got = 0;
        const uint8_t* at = in.take(in.u16(), &got);
        kept[i].reset(new uint8_t[got ? got : 1]);
        std::memcpy(kept[i].get(), at, got);
        pieces[i] = bytes_file{kept[i].get(), got};
    }
    sparse_image image(&in, sector_size);
    std::unique_ptr<uint8_t[]> text_copy(new uint8_t[text_len ? text_len : 1]);
    if (text_len)
        std::memcpy(text_copy.get(), text, text_len);
    bytes_file descriptor{text_copy.get(), text_len};

    beside_files beside{&image, {pieces[0], pieces[1]}, map, {}};
    disc_source src = kind == 0 ? image.source()
                                : disc_source{&descriptor, read_bytes, descriptor.size};
    src.last_session = last_session;
    disc_volume vol;
    std::string why;
    if (!disc_load(src, named_as(kind, name), disc_beside{&beside, open_beside}, &vol, &why)) {
        if (why.empty())
            std::abort();
    } else {
        check_volume(vol);
    }
    if (kind != 0)
        parse_sheet(text_copy.get(), text_len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    read_disc(data, size);
    return 0;
}
