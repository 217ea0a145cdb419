// Images of the disc reader's tests, built in memory block by block: an
// ISO 9660 volume of a few voices, raw sectors around it, and the memory
// that serves them (in buffers of their exact size, so that a read past
// the end is caught by AddressSanitizer) with the files beside them.
#ifndef ORUM_TEST_DISC_IMAGES_H
#define ORUM_TEST_DISC_IMAGES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/messages.h"

namespace disc_fixture {

using bytes = std::vector<uint8_t>;

inline constexpr uint32_t k_block = 2048;

// ---- Building images ------------------------------------------------------

inline void put32both(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
        p[7 - i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

struct record {
    bytes name;
    uint32_t extent = 0;
    uint32_t length = 0;
    uint8_t flags = 0;
    uint8_t unit = 0;
    uint8_t gap = 0;
};

inline bytes name_of(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

// A Joliet name: UTF-16 big-endian units.
inline bytes ucs2(const std::vector<uint16_t>& units)
{
    bytes b;
    for (uint16_t u : units) {
        b.push_back(static_cast<uint8_t>(u >> 8));
        b.push_back(static_cast<uint8_t>(u));
    }
    return b;
}

inline bytes ucs2(const std::string& ascii)
{
    return ucs2(std::vector<uint16_t>(ascii.begin(), ascii.end()));
}

inline bytes encode(const record& r)
{
    size_t len = 33 + r.name.size();
    len += len % 2;
    bytes b(len, 0);
    b[0] = static_cast<uint8_t>(len);
    put32both(&b[2], r.extent);
    put32both(&b[10], r.length);
    b[25] = r.flags;
    b[26] = r.unit;
    b[27] = r.gap;
    b[32] = static_cast<uint8_t>(r.name.size());
    std::copy(r.name.begin(), r.name.end(), b.begin() + 33);
    return b;
}

// "." and ".." of a directory at `extent`.
inline std::vector<record> dots(uint32_t extent)
{
    return {record{{0}, extent, k_block, 2}, record{{1}, extent, k_block, 2}};
}

// An image of 2048-byte blocks, built block by block.
class iso_builder {
public:
    explicit iso_builder(uint32_t blocks = 40) : image_(size_t{blocks} * k_block, 0) {}

    uint8_t* block(uint32_t lba) { return span(size_t{lba} * k_block, k_block); }

    // A volume descriptor of `type` whose root directory lies at `extent`.
    uint8_t* descriptor(uint32_t lba, uint8_t type, uint32_t root_extent, uint32_t root_length)
    {
        uint8_t* d = block(lba);
        d[0] = type;
        std::memcpy(d + 1, "CD001", 5);
        d[6] = 1;
        d[128] = k_block & 0xFF;
        d[129] = k_block >> 8;
        const bytes root = encode(record{{0}, root_extent, root_length, 2});
        std::copy(root.begin(), root.end(), d + 156);
        return d;
    }

    void primary(uint32_t root_extent, uint32_t root_length = k_block)
    {
        descriptor(16, 1, root_extent, root_length);
    }

    void joliet(uint32_t root_extent, const char* escape = "%/E", uint32_t root_length = k_block)
    {
        std::memcpy(descriptor(17, 2, root_extent, root_length) + 88, escape, 3);
    }

    void terminator(uint32_t lba = 18) { descriptor(lba, 255, 0, 0); }

    // Records written one after the other from byte `at` of block `lba`;
    // gives the byte after the last.
    size_t records(uint32_t lba, const std::vector<record>& recs, size_t at = 0)
    {
        for (const record& r : recs) {
            const bytes b = encode(r);
            std::copy(b.begin(), b.end(), span(size_t{lba} * k_block + at, b.size()));
            at += b.size();
        }
        return at;
    }

    void data(uint32_t lba, const bytes& content)
    {
        std::copy(content.begin(), content.end(), span(size_t{lba} * k_block, content.size()));
    }

    bytes image() const { return image_; }

private:
    // `n` bytes of the image from byte `at`; they must lie inside it.
    uint8_t* span(size_t at, size_t n)
    {
        if (at > image_.size() || n > image_.size() - at) {
            ADD_FAILURE() << "the test image is too small for " << n << " bytes at " << at;
            static uint8_t scratch[1 << 20];
            return scratch;
        }
        return &image_[at];
    }

    bytes image_;
};

inline bytes pattern(size_t n, unsigned seed)
{
    bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

inline uint8_t bcd(uint32_t n)
{
    return static_cast<uint8_t>(((n / 10) << 4) | (n % 10));
}

// Each block wrapped into a raw sector of Mode 1 or Mode 2 Form 1, error
// correction left as zeros, `pregap` empty sectors before the track.  The
// sector headers give no address, or, with `first_lba`, the disc's block
// address of each sector from that of the first block.
inline bytes wrap_raw(const bytes& iso, int mode, uint32_t sector_size, uint32_t pregap = 0,
                      int64_t first_lba = -1)
{
    const uint32_t offset = mode == 1 ? 16 : 24;
    bytes raw(size_t{pregap} * sector_size, 0);
    for (size_t lba = 0; lba * k_block < iso.size(); ++lba) {
        bytes s(sector_size, 0);
        s[0] = 0;
        std::fill(s.begin() + 1, s.begin() + 11, 0xFF);
        if (first_lba >= 0) {
            const uint32_t frames = static_cast<uint32_t>(first_lba + lba) + 150;
            s[12] = bcd(frames / 4500);
            s[13] = bcd(frames / 75 % 60);
            s[14] = bcd(frames % 75);
        }
        s[15] = static_cast<uint8_t>(mode);
        if (mode == 2)
            s[18] = s[22] = 0x08;
        const size_t n = std::min<size_t>(k_block, iso.size() - lba * k_block);
        std::copy(iso.begin() + lba * k_block, iso.begin() + lba * k_block + n, s.begin() + offset);
        raw.insert(raw.end(), s.begin(), s.end());
    }
    return raw;
}

// ---- Reading them back ----------------------------------------------------

// An image in a buffer of its exact size, so that a read past its end is
// caught by AddressSanitizer.
class memory_image {
public:
    explicit memory_image(const bytes& b) : size_(b.size()), data_(new uint8_t[b.size()])
    {
        std::copy(b.begin(), b.end(), data_.get());
    }

    disc_source source() { return disc_source{this, read, size_}; }
    size_t reads() const { return reads_; }
    // The reads so far into a buffer that starts off a page.
    size_t reads_off_a_page() const { return off_a_page_; }

    // From now on every read stops at byte `at`, as a read error there
    // would, though the image is larger.
    void fail_from(size_t at) { readable_ = at; }

private:
    static size_t read(void* ctx, uint64_t at, void* buf, size_t n)
    {
        auto* self = static_cast<memory_image*>(ctx);
        ++self->reads_;
        self->off_a_page_ += reinterpret_cast<uintptr_t>(buf) % 4096 != 0 ? 1 : 0;
        const size_t end = std::min(self->size_, self->readable_);
        if (at >= end)
            return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, end - at));
        std::memcpy(buf, self->data_.get() + at, n);
        return n;
    }

    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
    size_t reads_ = 0;
    size_t off_a_page_ = 0;
    size_t readable_ = SIZE_MAX;
};

struct opened {
    bool ok = false;
    std::string why;
    disc_volume vol;
};

inline opened open_image(memory_image& img, uint64_t start = 0)
{
    opened o;
    disc_layout layout;
    o.ok = disc_probe(img.source(), start, &layout, &o.why) &&
           disc_open(img.source(), layout, &o.vol, &o.why);
    o.why = reason_text(o.why, msg_lang::en);  // as an English line tells it
    return o;
}

inline std::vector<std::string> names(const disc_volume& vol)
{
    std::vector<std::string> n;
    for (const disc_file& f : vol.root)
        n.push_back(f.name);
    return n;
}

inline const disc_file* find(const disc_volume& vol, const std::string& name)
{
    for (const disc_file& f : vol.root) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

// The whole file, read in pieces of `piece` bytes.
inline bytes read_all(const disc_volume& vol, const disc_file& f, size_t piece = 1 << 20)
{
    bytes out;
    bytes buf(piece);
    size_t got;
    while ((got = disc_read(vol, f, out.size(), buf.data(), piece)) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(got));
    return out;
}

// ---- A small disc of voices -----------------------------------------------

inline const bytes k_voice = pattern(5000, 1);
inline const bytes k_movie = pattern(3 * k_block + 77, 2);

// The ISO root at block 20 of the track, the Joliet root at 21, the files
// from 24 on; the addresses recorded count from `first_lba`, the disc's
// address of the track's first block (0 for a track that starts the disc).
inline bytes voice_disc(bool with_joliet, uint32_t first_lba = 0)
{
    const uint32_t at = first_lba;
    iso_builder b(31);
    b.primary(at + 20);
    if (with_joliet)
        b.joliet(at + 21);
    b.terminator(with_joliet ? 18 : 17);
    std::vector<record> iso = dots(at + 20);
    iso.push_back(record{name_of("A.PCM;1"), at + 24, static_cast<uint32_t>(k_voice.size())});
    iso.push_back(record{name_of("EMPTY.EPK;1"), 0, 0});
    iso.push_back(record{name_of("MOVIE.EPK;1"), at + 27, static_cast<uint32_t>(k_movie.size())});
    iso.push_back(record{name_of("SUB"), at + 23, k_block, 2});
    b.records(20, iso);
    std::vector<record> jol = dots(at + 21);
    jol.push_back(record{ucs2("a.pcm;1"), at + 24, static_cast<uint32_t>(k_voice.size())});
    jol.push_back(record{ucs2("Empty.epk;1"), 0, 0});
    jol.push_back(record{ucs2("Movie.epk;1"), at + 27, static_cast<uint32_t>(k_movie.size())});
    jol.push_back(record{ucs2("Sub"), at + 23, k_block, 2});
    b.records(21, jol);
    b.records(23, dots(at + 23));
    b.data(24, k_voice);
    b.data(27, k_movie);
    return b.image();
}

// An older volume of other files (ISO names only: "OLD.PCM"), as the first
// session of a disc whose later session holds the voices.
inline bytes old_disc(uint32_t first_lba = 0)
{
    iso_builder b(24);
    b.primary(first_lba + 20);
    b.terminator(17);
    std::vector<record> iso = dots(first_lba + 20);
    iso.push_back(record{name_of("OLD.PCM;1"), first_lba + 21, 100});
    b.records(20, iso);
    b.data(21, pattern(100, 9));
    return b.image();
}

inline bytes joined(std::vector<bytes> parts)
{
    bytes out;
    for (const bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- Whole discs -------------------------------------------------------------

// One track as an image file holds it: `data`, whole sectors from its
// index 0 on, `pregap` of them before index 1, which lies at the disc's
// address `lba`.
struct track_spec {
    int mode;         // 0 audio, 1, 2 (Form 1)
    uint32_t sector;  // 2048, 2336, 2352 or 2448
    uint32_t lba;
    int session;
    uint32_t pregap;
    bytes data;
    uint64_t offset = 0;  // in the image file, set by lay_out

    uint64_t start() const { return offset + uint64_t{pregap} * sector; }
    uint32_t sectors() const { return static_cast<uint32_t>(data.size() / sector) - pregap; }
    uint32_t end_lba() const { return lba + sectors(); }
};

inline track_spec audio_track(uint32_t sectors, uint32_t lba, int session = 1, uint32_t pregap = 0,
                              uint32_t sector = 2352)
{
    bytes data(size_t{sectors + pregap} * sector);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i % sector) * 37);
    return track_spec{0, sector, lba, session, pregap, data};
}

// The volume `iso` as a data track: its blocks as they are, in Mode 2
// sectors without sync and header (2336), or in raw sectors whose headers
// give their addresses; `pregap` empty sectors before it.
inline track_spec data_track(const bytes& iso, int mode, uint32_t sector, uint32_t lba,
                             int session = 1, uint32_t pregap = 0)
{
    bytes data;
    if (sector == 2048) {
        data = bytes(size_t{pregap} * sector, 0);
        data.insert(data.end(), iso.begin(), iso.end());
        data.resize((data.size() + sector - 1) / sector * sector, 0);
    } else if (sector == 2336) {
        data = bytes(size_t{pregap} * sector, 0);
        for (size_t at = 0; at < iso.size(); at += k_block) {
            bytes s(sector, 0);
            s[2] = s[6] = 0x08;  // subheader: data, Form 1
            std::copy(iso.begin() + at, iso.begin() + std::min(iso.size(), at + k_block),
                      s.begin() + 8);
            data.insert(data.end(), s.begin(), s.end());
        }
    } else {
        data = wrap_raw(iso, mode, sector, pregap, lba);
    }
    return track_spec{mode, sector, lba, session, pregap, data};
}

// The tracks one after the other in one image file.
inline bytes lay_out(std::vector<track_spec>& tracks)
{
    bytes out;
    for (track_spec& t : tracks) {
        t.offset = out.size();
        out.insert(out.end(), t.data.begin(), t.data.end());
    }
    return out;
}

// `v` as `n` bytes, little- or big-endian, from byte `at` of `b`, which
// must hold them.
inline void put_le(bytes& b, size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline void put_be(bytes& b, size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// The files beside the one named, from memory; a name not among them is
// missing.  Every name asked for is kept, in order.
class memory_files {
public:
    void add(const std::string& name, const bytes& b)
    {
        files_[name] = std::make_unique<memory_image>(b);
    }
    disc_beside beside() { return disc_beside{this, open}; }
    // The file named itself, kept as long as the files beside it.
    disc_source named(const bytes& b)
    {
        named_ = std::make_unique<memory_image>(b);
        return named_->source();
    }
    const std::vector<std::string>& asked() const { return asked_; }

private:
    static bool open(void* ctx, const std::string& name, disc_source* out, std::string* why)
    {
        auto* self = static_cast<memory_files*>(ctx);
        self->asked_.push_back(name);
        auto it = self->files_.find(name);
        if (it == self->files_.end()) {
            *why = "No such file or directory";
            return false;
        }
        *out = it->second->source();
        return true;
    }

    std::map<std::string, std::unique_ptr<memory_image>> files_;
    std::vector<std::string> asked_;
    std::unique_ptr<memory_image> named_;
};

// A file beside a sheet: its name and bytes.
struct named_file {
    std::string name;
    bytes data;
};

// A whole disc as a sheet and the files that it names.
struct sheet_disc {
    const char* what;
    std::string sheet;
    std::vector<named_file> files;
};

// The file `name` holding `b`, loaded with the files beside it.
inline opened load(const bytes& b, const std::string& name, memory_files& beside)
{
    opened o;
    o.ok = disc_load(beside.named(b), name, beside.beside(), &o.vol, &o.why);
    o.why = reason_text(o.why, msg_lang::en);  // as an English line tells it
    return o;
}

// The names and contents of the voice disc's files, as read from a volume.
inline void expect_voices(const opened& o, const std::string& what)
{
    ASSERT_TRUE(o.ok) << what << ": " << o.why;
    const disc_file* voice = find(o.vol, "a.pcm");
    const disc_file* movie = find(o.vol, "Movie.epk");
    ASSERT_TRUE(voice && movie) << what;
    EXPECT_EQ(read_all(o.vol, *voice), k_voice) << what;
    EXPECT_EQ(read_all(o.vol, *movie), k_movie) << what;
}

}  // namespace disc_fixture

#endif
