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
// One pass over the records finds the image's size and keeps, for every
// k_span bytes of the image, the record that holds the first of them: a
// read of the image walks the records from the one kept before it (or from
// the record last read, for reads in order), so the index stays small
// whatever the records, and a walk short.  An EDC or an ECC is only
// computed for a sector whose read covers it.  A file cut short is read as
// far as it goes, as a cut raw image is: the image ends where the records
// do.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "disc/formats.h"
#include "disc/messages.h"

namespace disc_formats {

namespace {

constexpr unsigned char k_mark[4] = {'E', 'C', 'M', 0};
constexpr unsigned char k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr uint32_t k_end = 0xFFFFFFFFu;
constexpr size_t k_window = size_t{64} * 1024;
// The image bytes between two checkpoints of the index: a CD of 800 MB
// keeps about 12,000 (300 KB), and a walk goes over at most this many
// image bytes of records.
constexpr uint64_t k_span = uint64_t{64} * 1024;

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

// ---- The file, read through a window ------------------------------------

// A buffer whose start is page-aligned, or none when it cannot be had.
class aligned_bytes {
public:
    explicit aligned_bytes(size_t n)
        : p_(static_cast<unsigned char*>(operator new(n, k_page, std::nothrow)))
    {
    }
    unsigned char* get() const { return p_.get(); }

private:
    static constexpr std::align_val_t k_page{4096};
    struct release {
        void operator()(unsigned char* p) const { operator delete(p, k_page); }
    };
    std::unique_ptr<unsigned char, release> p_;
};

// The ECM file seen through a window of its bytes: the record heads, the
// small records and the stored sectors come from few reads of the file.
class file_window {
public:
    explicit file_window(const disc_source& src) : src_(src), buf_(k_window) {}

    bool ready() const { return buf_.get() != nullptr; }
    uint64_t size() const { return src_.size; }

    // The `n` bytes (at most k_window) from byte `at`, valid until the next
    // call; null when they do not all lie in the file or cannot be read.
    const unsigned char* view(uint64_t at, size_t n)
    {
        if (at < from_ || at - from_ > len_ || n > len_ - (at - from_)) {
            if (at >= src_.size || n > src_.size - at) {
                return nullptr;
            }
            from_ = at;
            len_ = src_.read(src_.ctx, at, buf_.get(),
                             static_cast<size_t>(std::min<uint64_t>(k_window, src_.size - at)));
            if (len_ < n) {
                return nullptr;
            }
        }
        return buf_.get() + (at - from_);
    }

    // Copies `n` bytes from byte `at`: a large read straight from the file.
    bool copy(uint64_t at, unsigned char* out, size_t n)
    {
        if (n > k_window / 2) {
            return read_exact(src_, at, out, n);
        }
        const unsigned char* p = view(at, n);
        if (p != nullptr) {
            std::memcpy(out, p, n);
        }
        return p != nullptr;
    }

private:
    disc_source src_;
    aligned_bytes buf_;
    uint64_t from_ = 0;
    size_t len_ = 0;
};

// ---- The index -----------------------------------------------------------

// What a record head says: a record, the end of the records, nothing (the
// file ends first) or nothing that can be read as a length.
enum class head { record, end, cut, damaged };

// The record whose head is at byte `at` of the file and whose bytes start
// at byte `out` of the image.
head read_record_head(file_window& file, uint64_t at, uint64_t out, record* r)
{
    const unsigned char* p = file.view(at++, 1);
    if (p == nullptr) {
        return head::cut;
    }
    unsigned char c = *p;
    const uint8_t type = c & 3;
    uint64_t count = (c >> 2) & 0x1F;
    for (int bits = 5; (c & 0x80) != 0; bits += 7) {
        if (bits > 31) {
            return head::damaged;
        }
        p = file.view(at++, 1);
        if (p == nullptr) {
            return head::cut;
        }
        c = *p;
        count |= uint64_t{c & 0x7Fu} << bits;
    }
    if (count == k_end) {
        return head::end;
    }
    if (count > k_end) {
        return head::damaged;
    }
    *r = record{at, out, static_cast<uint32_t>(count + 1), type};
    return head::record;
}

// The image bytes of the sectors of `type` in `stored` bytes of a record
// that the end of the file cuts: its whole sectors, and of the sector cut,
// its sync, header and the user bytes that are there.
uint64_t made_before_cut(uint8_t type, uint64_t stored)
{
    const uint64_t whole = stored / k_stored[type];
    const uint64_t part = stored % k_stored[type];
    const uint32_t header = type == 1 ? 3 : 4;  // the address, or the subheader
    const uint32_t data_at = type == 1 ? 16 : 8;
    return whole * k_made[type] + (part > header ? data_at + part - header : 0);
}

// The most image bytes that a file of `size` bytes can give: no record
// gives more for each byte it stores than a Mode 1 sector does.
uint64_t most_made(uint64_t size)
{
    return (size / k_stored[1] + 2) * k_made[1];
}

// An image of the decoded bytes, read by walking the records.
class ecm_image {
public:
    explicit ecm_image(const disc_source& file) : file_(file) {}

    // Finds the records and keeps the index; false with the reason when
    // the records are damaged.  `*cut` is set to why the image ends early
    // where the file ends before its records do, else cleared.
    bool index(std::string* cut, std::string* why);

    disc_source source() { return disc_source{this, read, size_}; }
    size_t index_bytes() const { return capacity_ * sizeof(record); }

    static const ecm_image* of(const disc_source& src)
    {
        return src.read == read ? static_cast<const ecm_image*>(src.ctx) : nullptr;
    }

private:
    static size_t read(void* ctx, uint64_t at, void* buf, size_t n)
    {
        return static_cast<ecm_image*>(ctx)->read_at(at, static_cast<unsigned char*>(buf), n);
    }

    bool keep_room(std::string* why);
    void add_checkpoint(const record& r, uint64_t made);
    uint64_t made(const record& r) const
    {
        return std::min<uint64_t>(uint64_t{r.count} * k_made[r.type], size_ - r.out);
    }
    bool next(record* r);
    bool find(uint64_t at, record* r);
    size_t read_at(uint64_t at, unsigned char* buf, size_t n);
    bool read_piece(const record& r, uint64_t into, unsigned char* buf, size_t n);
    bool read_sector_piece(const record& r, uint64_t sector, uint32_t lo, uint32_t hi,
                           unsigned char* buf);

    file_window file_;
    std::unique_ptr<record[]> checkpoints_;  // by `out`
    size_t capacity_ = 0;
    size_t checkpoint_count_ = 0;
    uint64_t next_mark_ = 0;  // the first image byte that no checkpoint covers yet
    record first_{};          // the record that the last read started in
    record last_{};           // and the one it ended in
    uint64_t size_ = 0;
};

// The room of the index and of the window, or the memory reason.
bool ecm_image::keep_room(std::string* why)
{
    capacity_ = static_cast<size_t>(most_made(file_.size()) / k_span + 1);
    checkpoints_.reset(new (std::nothrow) record[capacity_]());
    const size_t missing = !file_.ready() ? k_window : !checkpoints_ ? index_bytes() : 0;
    if (missing != 0) {
        *why = reason_of(msg::file_no_memory, {std::to_string(missing)});
        return false;
    }
    return true;
}

// Keeps `r`, whose `made` bytes follow those of the records before it,
// where it holds the first byte of a span that no record kept holds.
void ecm_image::add_checkpoint(const record& r, uint64_t made)
{
    if (made == 0 || r.out + made <= next_mark_ || checkpoint_count_ == capacity_) {
        return;
    }
    checkpoints_[checkpoint_count_++] = r;
    next_mark_ = (r.out + made - 1) / k_span * k_span + k_span;
}

bool ecm_image::index(std::string* cut, std::string* why)
{
    if (!keep_room(why)) {
        return false;
    }
    cut->clear();
    uint64_t at = sizeof k_mark;
    for (;;) {
        record r{};
        const head h = read_record_head(file_, at, size_, &r);
        if (h == head::damaged) {
            *why = reason_of(msg::ecm_unknown_length);
            return false;
        }
        if (h == head::cut) {
            *cut = reason_of(msg::ecm_ends_early);
        }
        if (h != head::record) {
            break;  // what follows the end, the image's EDC, is not checked
        }
        const uint64_t stored = uint64_t{r.count} * k_stored[r.type];
        const uint64_t left = file_.size() - r.in;
        const uint64_t made = stored <= left ? uint64_t{r.count} * k_made[r.type]
                                             : made_before_cut(r.type, left);
        add_checkpoint(r, made);
        size_ += made;
        if (stored > left) {
            *cut = reason_of(msg::ecm_record_past_end);
            break;
        }
        at = r.in + stored;
    }
    first_ = last_ = checkpoints_[0];
    return true;
}

// The record after `*r`, into `*r`; false when its head cannot be read.
bool ecm_image::next(record* r)
{
    const uint64_t at = r->in + uint64_t{r->count} * k_stored[r->type];
    const uint64_t out = r->out + uint64_t{r->count} * k_made[r->type];
    return read_record_head(file_, at, out, r) == head::record;
}

// The record that holds byte `at` of the image (below its size), walked to
// from the last of these that lies before it: the checkpoint before `at`,
// and the records that the last read started and ended in (reads in order,
// a sector again or the next ones).
bool ecm_image::find(uint64_t at, record* r)
{
    *r = *(std::upper_bound(checkpoints_.get(), checkpoints_.get() + checkpoint_count_, at,
                            [](uint64_t pos, const record& rec) { return pos < rec.out; }) -
           1);
    for (const record& read : {first_, last_}) {
        if (read.out > r->out && read.out <= at) {
            *r = read;
        }
    }
    while (at - r->out >= made(*r)) {
        if (!next(r)) {
            return false;
        }
    }
    first_ = last_ = *r;
    return true;
}

size_t ecm_image::read_at(uint64_t at, unsigned char* buf, size_t n)
{
    record r{};
    if (at >= size_ || !find(at, &r)) {
        return 0;
    }
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - at));
    size_t done = 0;
    for (;;) {
        const uint64_t into = at + done - r.out;
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(n - done, made(r) - into));
        if (!read_piece(r, into, buf + done, piece)) {
            break;
        }
        done += piece;
        if (done == n || !next(&r)) {
            break;
        }
        last_ = r;
    }
    return done;
}

bool ecm_image::read_piece(const record& r, uint64_t into, unsigned char* buf, size_t n)
{
    if (r.type == 0) {
        return file_.copy(r.in + into, buf, n);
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
// dropped), from only as much of its stored bytes as [lo, hi) needs (a
// sector that the end of the file cuts has no more), its EDC and ECC only
// where [lo, hi) reaches them; user bytes alone come straight from the
// stored ones.
bool ecm_image::read_sector_piece(const record& r, uint64_t sector, uint32_t lo, uint32_t hi,
                                  unsigned char* buf)
{
    const bool mode1 = r.type == 1;
    const uint32_t skip = mode1 ? 0 : 16;  // a Mode 2 sector has no sync and header here
    const uint32_t header = mode1 ? 3 : 4;
    const uint32_t data_at = mode1 ? 16 : 24;
    const uint32_t data = r.type == 3 ? 2324 : 2048;
    const uint32_t edc_at = data_at + data;
    lo += skip;  // from here on, counted from the start of the 2352-byte sector
    hi += skip;
    const uint32_t stored = hi > edc_at ? header + data
                                        : header + (hi > data_at ? hi - data_at : 0);
    const unsigned char* from = file_.view(r.in + sector * k_stored[r.type], stored);
    if (from == nullptr) {
        return false;
    }
    if (lo >= data_at && hi <= edc_at) {
        std::memcpy(buf, from + header + (lo - data_at), hi - lo);
        return true;
    }
    unsigned char s[2352] = {};
    std::memcpy(s + data_at, from + header, stored - header);
    if (mode1) {
        std::memcpy(s, k_sync, sizeof k_sync);
        std::memcpy(s + 12, from, 3);
        s[15] = 1;
        if (hi > edc_at) {
            put_edc(s, edc_at, s + edc_at);
        }
        if (hi > edc_at + 12) {
            put_ecc(s);
        }
    } else {
        std::memcpy(s + 16, from, 4);
        std::memcpy(s + 20, from, 4);
        if (hi > edc_at) {
            put_edc(s + 16, edc_at - 16, s + edc_at);
        }
        if (r.type == 2 && hi > edc_at + 4) {
            put_ecc(s);  // its header still zeros
        }
    }
    std::memcpy(buf, s + lo, hi - lo);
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
    std::string cut;
    if (!image->index(&cut, why)) {
        return verdict::failed;
    }
    input inner{image->source(), in.name, in.beside, {}, 0};
    if (!read_head(&inner)) {
        *why = reason_of(msg::ecm_unreadable);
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
    *why = cut.empty() ? reason_of(msg::ecm_no_volume) : cut;
    return verdict::failed;
}

size_t ecm_index_bytes(const disc_source& src)
{
    const ecm_image* image = ecm_image::of(src);
    return image != nullptr ? image->index_bytes() : 0;
}

}  // namespace disc_formats
