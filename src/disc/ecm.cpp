// ECM ("ECM\0"): a raw image with the bytes that can be computed again left
// out.  After the mark come records, each a type and a count, then its
// bytes: type 0, `count` bytes as they are; type 1, Mode 1 sectors of 2352
// bytes, each stored as its address (3 bytes) and its 2048 user bytes;
// type 2, Mode 2 Form 1 sectors of 2336 bytes (no sync and header), each
// stored as its subheader (4 bytes, which the sector holds twice) and 2048
// user bytes; type 3, Mode 2 Form 2 sectors of 2336 bytes, stored as the
// subheader and 2324 user bytes.  The sync pattern, the mode byte, the EDC
// and the ECC are computed again.  The first byte of a record holds the
// type in its low 2 bits and the low 5 bits of count - 1, each further byte
// (while bit 7 is set) 7 more bits; a count - 1 of 0xFFFFFFFF ends the
// records, and the EDC of the whole image (4 bytes) follows.
//
// One pass over the records builds an index of where each one's bytes lie
// in the file and in the image; a read of the image is then served from the
// index, an EDC or an ECC only computed for a sector whose read covers it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "disc/formats.h"

namespace disc_formats {

namespace {

constexpr unsigned char k_mark[4] = {'E', 'C', 'M', 0};
constexpr unsigned char k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr uint32_t k_end = 0xFFFFFFFFu;
constexpr size_t k_window = size_t{64} * 1024;

// The bytes a sector of each type takes in the file and in the image.
constexpr uint32_t k_stored[4] = {1, 3 + 2048, 4 + 2048, 4 + 2324};
constexpr uint32_t k_made[4] = {1, 2352, 2336, 2336};

// One record: `count` bytes or sectors of `type`, from byte `in` of the
// file and `out` of the image.
struct record {
    uint64_t in;
    uint64_t out;
    uint32_t count;
    uint8_t type;
};

// ---- EDC and ECC, as the CD-ROM sectors carry them -----------------------

struct tables {
    uint8_t f[256];
    uint8_t b[256];
    uint32_t edc[256];
    tables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t j = (i << 1) ^ ((i & 0x80) != 0 ? 0x11D : 0);
            f[i] = static_cast<uint8_t>(j);
            b[i ^ j] = static_cast<uint8_t>(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) {
                e = (e >> 1) ^ ((e & 1) != 0 ? 0xD8018001u : 0);
            }
            edc[i] = e;
        }
    }
};

const tables& lut()
{
    static const tables t;
    return t;
}

// The EDC of `n` bytes, stored little-endian at `to`.
void put_edc(const unsigned char* p, size_t n, unsigned char* to)
{
    const tables& t = lut();
    uint32_t e = 0;
    for (size_t i = 0; i < n; ++i) {
        e = (e >> 8) ^ t.edc[(e ^ p[i]) & 0xFF];
    }
    for (int i = 0; i < 4; ++i) {
        to[i] = static_cast<unsigned char>(e >> (8 * i));
    }
}

// One of the two Reed-Solomon product codes (P or Q) over the header and
// what follows it.
void ecc_block(const unsigned char* src, uint32_t majors, uint32_t minors, uint32_t major_mult,
               uint32_t minor_inc, unsigned char* dest)
{
    const tables& t = lut();
    const uint32_t size = majors * minors;
    for (uint32_t major = 0; major < majors; ++major) {
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0;
        uint8_t b = 0;
        for (uint32_t minor = 0; minor < minors; ++minor) {
            const uint8_t v = src[index];
            index += minor_inc;
            if (index >= size) {
                index -= size;
            }
            a = t.f[a ^ v];
            b ^= v;
        }
        a = t.b[t.f[a] ^ b];
        dest[major] = a;
        dest[major + majors] = a ^ b;
    }
}

// The ECC of a whole 2352-byte sector, over its header and what follows
// (a Mode 2 sector's is computed with its header as zeros).
void put_ecc(unsigned char* sector)
{
    ecc_block(sector + 12, 86, 24, 2, 86, sector + 0x81C);
    ecc_block(sector + 12, 52, 43, 86, 88, sector + 0x8C8);
}

// ---- The index -----------------------------------------------------------

// The file read through a window, for the small reads of the record heads.
class head_reader {
public:
    explicit head_reader(const disc_source& src) : src_(src), buf_(k_window) {}

    bool byte(uint64_t at, unsigned char* out)
    {
        if (at < from_ || at >= from_ + len_) {
            if (at >= src_.size) {
                return false;
            }
            from_ = at;
            len_ = src_.read(src_.ctx, at, buf_.data(),
                             static_cast<size_t>(std::min<uint64_t>(k_window, src_.size - at)));
            if (len_ == 0) {
                return false;
            }
        }
        *out = buf_[static_cast<size_t>(at - from_)];
        return true;
    }

private:
    disc_source src_;
    std::vector<unsigned char> buf_;
    uint64_t from_ = 0;
    size_t len_ = 0;
};

// An image of the decoded bytes, served from the index.
class ecm_image {
public:
    explicit ecm_image(const disc_source& file) : file_(file) {}

    // Builds the index; false with the reason when the records are damaged.
    bool index(std::string* why);

    disc_source source() { return disc_source{this, read, size_}; }

private:
    static size_t read(void* ctx, uint64_t at, void* buf, size_t n)
    {
        return static_cast<ecm_image*>(ctx)->read_at(at, static_cast<unsigned char*>(buf), n);
    }

    size_t read_at(uint64_t at, unsigned char* buf, size_t n);
    bool read_piece(const record& r, uint64_t into, unsigned char* buf, size_t n);
    bool read_sector_piece(const record& r, uint64_t sector, uint32_t lo, uint32_t hi,
                           unsigned char* buf);

    disc_source file_;
    std::vector<record> records_;
    uint64_t size_ = 0;
};

bool ecm_image::index(std::string* why)
{
    head_reader heads(file_);
    uint64_t in = sizeof k_mark;
    for (;;) {
        unsigned char c = 0;
        if (!heads.byte(in++, &c)) {
            *why = "a damaged ECM image: it ends before its last record";
            return false;
        }
        const uint8_t type = c & 3;
        uint64_t count = (c >> 2) & 0x1F;
        int bits = 5;
        while ((c & 0x80) != 0) {
            if (bits > 31 || !heads.byte(in++, &c)) {
                *why = "a damaged ECM image: a record of no known length";
                return false;
            }
            count |= uint64_t{c & 0x7Fu} << bits;
            bits += 7;
        }
        if (count == k_end) {
            break;
        }
        if (count > k_end) {
            *why = "a damaged ECM image: a record of no known length";
            return false;
        }
        ++count;
        const uint64_t stored = count * k_stored[type];
        if (stored > file_.size - std::min(file_.size, in)) {
            *why = "a damaged ECM image: a record runs past the end of the file";
            return false;
        }
        records_.push_back(record{in, size_, static_cast<uint32_t>(count), type});
        in += stored;
        size_ += count * k_made[type];
    }
    if (file_.size - std::min(file_.size, in) < 4) {
        *why = "a damaged ECM image: it ends without its EDC";
        return false;
    }
    return true;
}

size_t ecm_image::read_at(uint64_t at, unsigned char* buf, size_t n)
{
    if (at >= size_) {
        return 0;
    }
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - at));
    auto r = std::upper_bound(records_.begin(), records_.end(), at,
                              [](uint64_t pos, const record& rec) { return pos < rec.out; });
    size_t done = 0;
    for (--r; done < n && r != records_.end(); ++r) {
        const uint64_t into = at + done - r->out;
        const uint64_t made = uint64_t{r->count} * k_made[r->type];
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(n - done, made - into));
        if (!read_piece(*r, into, buf + done, piece)) {
            break;
        }
        done += piece;
    }
    return done;
}

bool ecm_image::read_piece(const record& r, uint64_t into, unsigned char* buf, size_t n)
{
    if (r.type == 0) {
        return file_.read(file_.ctx, r.in + into, buf, n) == n;
    }
    const uint32_t made = k_made[r.type];
    size_t done = 0;
    while (done < n) {
        const uint64_t sector = (into + done) / made;
        const uint32_t lo = static_cast<uint32_t>((into + done) % made);
        const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(made, lo + (n - done)));
        if (!read_sector_piece(r, sector, lo, hi, buf + done)) {
            return false;
        }
        done += hi - lo;
    }
    return true;
}

// Bytes [lo, hi) of one sector of the image.  The sector is made as a
// 2352-byte one (a Mode 2 sector's sync and header left as zeros, then
// dropped), its EDC and ECC only where [lo, hi) reaches them.
bool ecm_image::read_sector_piece(const record& r, uint64_t sector, uint32_t lo, uint32_t hi,
                                  unsigned char* buf)
{
    unsigned char s[2352] = {};
    const uint32_t skip = r.type == 1 ? 0 : 16;  // a Mode 2 sector has no sync and header here
    const uint64_t from = r.in + sector * k_stored[r.type];
    if (r.type == 1) {
        std::memcpy(s, k_sync, sizeof k_sync);
        s[15] = 1;
        if (file_.read(file_.ctx, from, s + 12, 3) != 3 ||
            file_.read(file_.ctx, from + 3, s + 16, 2048) != 2048) {
            return false;
        }
        if (hi > 2064) {
            put_edc(s, 2064, s + 2064);
        }
        if (hi > 2076) {
            put_ecc(s);
        }
    } else {
        const uint32_t data = r.type == 2 ? 2048 : 2324;
        if (file_.read(file_.ctx, from, s + 16, 4) != 4 ||
            file_.read(file_.ctx, from + 4, s + 24, data) != data) {
            return false;
        }
        std::memcpy(s + 20, s + 16, 4);
        const uint32_t edc_at = 24 + data;
        if (hi + skip > edc_at) {
            put_edc(s + 16, edc_at - 16, s + edc_at);
        }
        if (r.type == 2 && hi + skip > edc_at + 4) {
            put_ecc(s);  // its header still zeros
        }
    }
    std::memcpy(buf, s + skip + lo, hi - lo);
    return true;
}

// The readers that the decoded image goes to: the kinds of image that ECM
// packs (a Nero image, a raw or plain one, one that keeps its pregap).
constexpr reader k_inner[] = {read_refused, read_nrg, read_plain, read_pregap};

}  // namespace

verdict read_ecm(const input& in, disc_volume* out, std::string* why)
{
    if (in.head_len < sizeof k_mark || std::memcmp(in.head, k_mark, sizeof k_mark) != 0) {
        return verdict::not_mine;
    }
    auto image = std::make_shared<ecm_image>(in.src);
    if (!image->index(why)) {
        return verdict::failed;
    }
    input inner{image->source(), in.name, in.beside, {}, 0};
    if (!read_head(&inner)) {
        *why = "a damaged ECM image: its records cannot be read";
        return verdict::failed;
    }
    for (reader bid : k_inner) {
        why->clear();
        const verdict v = bid(inner, out, why);
        if (v == verdict::read) {
            out->keep = image;
        }
        if (v != verdict::not_mine) {
            return v;
        }
    }
    *why = "an ECM image of no ISO 9660 volume";
    return verdict::failed;
}

}  // namespace disc_formats
