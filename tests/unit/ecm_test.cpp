// ECM images: records of raw bytes and of sectors whose computable bytes
// were left out, read as the raw image they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/formats.h"
#include "disc_images.h"

namespace {

using namespace disc_fixture;

// The head of a record: its kind in the low 2 bits, count - 1 in 5 bits
// and then 7 a byte, bit 7 telling that more follow.
bytes record_head(int kind, uint64_t count)
{
    uint64_t n = count - 1;
    bytes b{static_cast<uint8_t>(kind | ((n & 0x1F) << 2))};
    for (n >>= 5; n != 0; n >>= 7) {
        b.back() |= 0x80;
        b.push_back(static_cast<uint8_t>(n & 0x7F));
    }
    return b;
}

const bytes k_end{0xFC, 0xFF, 0xFF, 0xFF, 0x3F};

// An ECM file of the raw image `raw` (2352-byte sectors of wrap_raw): each
// Mode 1 sector kept as its address and user data, each Mode 2 one as its
// header in a raw record and its subheader and user data; `form2` sectors
// of Mode 2 Form 2 after them, and the EDC (not checked) last.
bytes ecm_of(const bytes& raw, uint32_t form2 = 0)
{
    bytes out{'E', 'C', 'M', 0};
    for (size_t at = 0; at + 2352 <= raw.size(); at += 2352) {
        const uint8_t* s = &raw[at];
        if (s[15] == 1) {
            out = joined({out, record_head(1, 1), bytes(s + 12, s + 15), bytes(s + 16, s + 2064)});
        } else {
            out = joined({out, record_head(0, 16), bytes(s, s + 16), record_head(2, 1),
                          bytes(s + 16, s + 20), bytes(s + 24, s + 2072)});
        }
    }
    if (form2 != 0) {
        out = joined({out, record_head(3, form2)});
        for (uint32_t i = 0; i < form2; ++i)
            out = joined({out, bytes{0, 0, 0x20, 0}, pattern(2324, i)});
    }
    return joined({out, k_end, bytes(4, 0)});
}

// How a sector of 2352 bytes goes into an ECM file.
enum class pack {
    sector,  // a record of its own (a Mode 2 sector's after its header, kept as it is)
    run,     // a Mode 1 sector: into one record with the run of them before it
    raw,     // as it is, in one record
    bytes,   // as it is, a record for each byte
};

// An ECM file written sector by sector, with where each sector's stored
// bytes end in it.
class ecm_writer {
public:
    void add(const uint8_t* s, pack how)
    {
        const bool mode1 = s[15] == 1;
        if (how != pack::run || !mode1)
            end_run();
        if (how == pack::raw) {
            put({record_head(0, 2352), bytes(s, s + 2352)});
        } else if (how == pack::bytes) {
            for (int i = 0; i < 2352; ++i)
                put({record_head(0, 1), bytes{s[i]}});
        } else if (mode1) {
            run_.push_back(joined({bytes(s + 12, s + 15), bytes(s + 16, s + 2064)}));
            if (how == pack::sector)
                end_run();
            return;
        } else {
            const bool form2 = (s[18] & 0x20) != 0;
            const uint32_t data = form2 ? 2324 : 2048;
            put({record_head(0, 16), bytes(s, s + 16), record_head(form2 ? 3 : 2, 1),
                 bytes(s + 16, s + 20), bytes(s + 24, s + 24 + data)});
        }
        ends.push_back(out_.size());
    }

    bytes finish()
    {
        end_run();
        put({k_end, bytes(4, 0)});
        return out_;
    }

    // Where the stored bytes of each sector added end in the file.
    std::vector<size_t> ends;

private:
    void put(const std::vector<bytes>& parts)
    {
        for (const bytes& b : parts)
            out_.insert(out_.end(), b.begin(), b.end());
    }

    void end_run()
    {
        if (run_.empty())
            return;
        put({record_head(1, run_.size())});
        for (const bytes& stored : run_) {
            put({stored});
            ends.push_back(out_.size());
        }
        run_.clear();
    }

    bytes out_{'E', 'C', 'M', 0};
    std::vector<bytes> run_;
};

// The ECM file of the raw image `raw`, its sectors packed in turn as `how`
// gives them, over and over.
bytes ecm_packed(const bytes& raw, const std::vector<std::pair<pack, int>>& how,
                 std::vector<size_t>* ends = nullptr)
{
    ecm_writer w;
    size_t step = 0;
    int left = how[0].second;
    for (size_t at = 0; at + 2352 <= raw.size(); at += 2352) {
        w.add(&raw[at], how[step].first);
        if (--left == 0) {
            step = (step + 1) % how.size();
            left = how[step].second;
        }
    }
    bytes out = w.finish();
    if (ends)
        *ends = w.ends;
    return out;
}

// The voice disc and blocks of other bytes after it, `blocks` in all, as
// raw sectors of `mode`; in Mode 2 every fifth sector after the voice disc
// one of Form 2.
bytes big_raw(int mode, uint32_t blocks)
{
    bytes iso = voice_disc(true);
    while (iso.size() < size_t{blocks} * k_block) {
        const bytes more = pattern(k_block, static_cast<unsigned>(iso.size() / k_block));
        iso.insert(iso.end(), more.begin(), more.end());
    }
    bytes raw = wrap_raw(iso, mode, 2352);
    for (size_t lba = 31; mode == 2 && lba < blocks; lba += 5)
        raw[lba * 2352 + 18] = raw[lba * 2352 + 22] = 0x20;
    return raw;
}

// The whole image that `ecm` stands for, in one read.
bytes unpacked(const bytes& ecm)
{
    memory_files beside;
    const opened o = load(ecm, "game.bin.ecm", beside);
    if (!o.ok) {
        ADD_FAILURE() << o.why;
        return {};
    }
    bytes image(o.vol.src.size);
    EXPECT_EQ(o.vol.src.read(o.vol.src.ctx, 0, image.data(), image.size()), image.size());
    return image;
}

TEST(Ecm, ReadsTheImageItStandsFor)
{
    const struct {
        const char* what;
        bytes ecm;
    } cases[] = {
        {"mode 1", ecm_of(wrap_raw(voice_disc(true), 1, 2352))},
        {"mode 2 form 1, form 2 sectors after", ecm_of(wrap_raw(voice_disc(true), 2, 2352), 3)},
        {"a raw pregap first",
         [] {
             bytes e = ecm_of(wrap_raw(voice_disc(true), 1, 2352));
             const bytes pregap = joined({record_head(0, 150 * 2352), bytes(150 * 2352, 0)});
             e.insert(e.begin() + 4, pregap.begin(), pregap.end());
             return e;
         }()},
        {"the image's EDC cut off",
         [] {
             const bytes e = ecm_of(wrap_raw(voice_disc(true), 1, 2352));
             return bytes(e.begin(), e.end() - 3);
         }()},
    };
    for (const auto& c : cases) {
        memory_files beside;
        expect_voices(load(c.ecm, "game.bin.ecm", beside), c.what);
    }
}

// The bytes left out come back: the sync pattern and the mode byte, the
// subheader twice, and an EDC and ECC that are no zeros.
TEST(Ecm, TheSectorsComeBackWhole)
{
    const bytes raw = wrap_raw(voice_disc(true), 2, 2352);
    memory_files beside;
    const opened o = load(ecm_of(raw, 1), "game.ecm", beside);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(o.vol.src.size, raw.size() + 2336);
    bytes s(2352);
    ASSERT_EQ(o.vol.src.read(o.vol.src.ctx, 16 * 2352, s.data(), s.size()), s.size());
    EXPECT_EQ(bytes(s.begin(), s.begin() + 2072),
              bytes(raw.begin() + 16 * 2352, raw.begin() + 16 * 2352 + 2072));
    EXPECT_EQ(bytes(s.begin() + 16, s.begin() + 20), bytes(s.begin() + 20, s.begin() + 24));
    EXPECT_NE(bytes(s.begin() + 2072, s.end()), bytes(280, 0));
    // A read in pieces gives the same bytes as one read.
    bytes piece(2352);
    for (size_t at = 0; at < s.size(); at += 7) {
        const size_t n = std::min<size_t>(7, s.size() - at);
        ASSERT_EQ(o.vol.src.read(o.vol.src.ctx, 16 * 2352 + at, piece.data(), n), n);
        EXPECT_EQ(bytes(piece.begin(), piece.begin() + static_cast<long>(n)),
                  bytes(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + n)))
            << at;
    }
}

TEST(Ecm, ADamagedFileSaysSo)
{
    const struct {
        const char* what;
        bytes ecm;
        const char* why;
    } cases[] = {
        {"the mark alone", bytes{'E', 'C', 'M', 0},
         "a damaged ECM image: it ends before its last record"},
        {"a record past the end", joined({bytes{'E', 'C', 'M', 0}, record_head(1, 2), bytes(100)}),
         "a damaged ECM image: a record runs past the end of the file"},
        {"a count of too many bytes",
         joined({bytes{'E', 'C', 'M', 0}, bytes{0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}),
         "a damaged ECM image: a record of no known length"},
        {"a head cut in its middle", bytes{'E', 'C', 'M', 0, 0x80},
         "a damaged ECM image: it ends before its last record"},
        {"no volume inside",
         joined({bytes{'E', 'C', 'M', 0}, record_head(0, 4), bytes(4), k_end, bytes(4)}),
         "an ECM image of no ISO 9660 volume"},
    };
    for (const auto& c : cases) {
        memory_files beside;
        const opened o = load(c.ecm, "game.ecm", beside);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.why, c.why) << c.what;
    }
}

// A file cut anywhere is read as far as it goes: the files whose bytes all
// lie before the cut read whole, the others as far as the cut, and the
// volume opens once its directories lie before the cut.
TEST(Ecm, ACutFileReadsTheFilesBeforeTheCut)
{
    const struct {
        const char* what;
        int mode;
        pack how;
    } cases[] = {
        {"mode 1, one record", 1, pack::run},
        {"mode 2, a record for each sector", 2, pack::sector},
        {"a record for each byte", 1, pack::bytes},
    };
    const struct {
        const char* joliet;
        const char* iso;  // where the cut leaves the ISO root alone
        const bytes& content;
        uint32_t extent;
    } files[] = {{"a.pcm", "A.PCM", k_voice, 24}, {"Movie.epk", "MOVIE.EPK", k_movie, 27}};
    for (const auto& c : cases) {
        std::vector<size_t> ends;
        const bytes whole = ecm_packed(wrap_raw(voice_disc(true), c.mode, 2352), {{c.how, 1}},
                                       &ends);
        const size_t step = c.how == pack::bytes ? 997 : 97;
        for (size_t cut = 4; cut < whole.size(); cut += cut + step < whole.size() ? step : 1) {
            memory_files beside;
            const opened o = load(bytes(whole.begin(), whole.begin() + static_cast<long>(cut)),
                                  "game.ecm", beside);
            if (cut >= ends[21]) {  // the roots of the volume lie before it
                ASSERT_TRUE(o.ok) << c.what << " " << cut << ": " << o.why;
            }
            if (!o.ok) {
                EXPECT_FALSE(o.why.empty()) << c.what << " " << cut;
                continue;
            }
            for (const auto& f : files) {
                // Where its last byte is stored: user data ends a stored sector,
                // but for the sector kept whole, a byte at a time.
                const size_t last = (f.content.size() - 1) / k_block;
                const size_t after = k_block - (f.content.size() - last * k_block);
                const size_t edc_ecc = c.mode == 1 ? 288 : 280;
                const size_t end = ends[f.extent + last] -
                                   (c.how == pack::bytes ? 2 * (after + edc_ecc) : after);
                const bool before = cut >= end;
                const disc_file* file = find(o.vol, o.vol.joliet ? f.joliet : f.iso);
                ASSERT_TRUE(file) << c.what << " " << cut << " " << f.iso;
                const bytes got = read_all(o.vol, *file, 1000);
                EXPECT_EQ(got.size() == f.content.size(), before) << c.what << " " << cut;
                EXPECT_TRUE(std::equal(got.begin(), got.end(), f.content.begin()))
                    << c.what << " " << cut << " " << f.iso;
            }
        }
    }
}

// A read at any byte, for any length, gives the image's own bytes, whatever
// the records around it: on both sides of the index's checkpoints (every
// 64 KiB of the image), and in any order.
TEST(Ecm, ReadsAtAnyByteWhateverTheRecords)
{
    const std::vector<std::pair<pack, int>> how = {
        {pack::sector, 3}, {pack::bytes, 30}, {pack::run, 40},   {pack::raw, 5},
        {pack::bytes, 3},  {pack::run, 2},    {pack::sector, 1}, {pack::raw, 1},
    };
    for (int mode : {1, 2}) {
        const bytes image = unpacked(ecm_packed(big_raw(mode, 200), {{pack::sector, 1}}));
        ASSERT_EQ(image.size(), 200u * 2352) << mode;
        memory_files beside;
        const opened o = load(ecm_packed(image, how), "game.bin.ecm", beside);
        ASSERT_TRUE(o.ok) << o.why;
        ASSERT_EQ(o.vol.src.size, image.size());
        std::vector<uint64_t> offsets = {0, image.size() - 1, image.size()};
        for (uint64_t at = 16384; at < image.size(); at += 16384)
            offsets.insert(offsets.end(), {at - 1, at, at + 1});
        for (uint64_t at = 2352; at < image.size(); at += 7 * 2352)
            offsets.insert(offsets.end(), {at - 1, at, at + 1});
        // Back and forth, so that walks start at checkpoints as well as at reads before.
        std::reverse(offsets.begin() + static_cast<long>(offsets.size() / 2), offsets.end());
        for (size_t i = 1; i < offsets.size(); i += 2)
            std::swap(offsets[i], offsets[offsets.size() - i]);
        int failed = 0;
        for (uint64_t at : offsets) {
            for (size_t n : {1, 5, 2352, 70000}) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(n, image.size() - at));
                bytes got(n);
                const size_t read = o.vol.src.read(o.vol.src.ctx, at, got.data(), n);
                got.resize(read);
                if (read != want ||
                    !std::equal(got.begin(), got.end(), image.begin() + static_cast<long>(at))) {
                    ADD_FAILURE() << "mode " << mode << ": " << n << " bytes at " << at << " read "
                                  << read;
                    if (++failed == 5)
                        return;
                }
            }
        }
    }
}

// A file whose reads are counted, in bytes asked for.
struct counted_file {
    disc_source file;
    uint64_t asked = 0;

    static size_t read(void* ctx, uint64_t at, void* buf, size_t n)
    {
        auto* self = static_cast<counted_file*>(ctx);
        self->asked += n;
        return self->file.read(self->file.ctx, at, buf, n);
    }
};

// A read walks the records from at most 64 KiB of the image before it: of
// a file of records of a byte each, a byte anywhere costs at most 256 KiB
// of reads of the file, read backwards (so no read before helps).
TEST(Ecm, AReadWalksFromNearBy)
{
    const bytes raw = big_raw(1, 200);
    memory_files beside;
    const bytes ecm = ecm_packed(raw, {{pack::bytes, 1}});
    counted_file counted{beside.named(ecm)};
    opened o;
    o.ok = disc_load(disc_source{&counted, counted_file::read, ecm.size()}, "game.bin.ecm",
                     beside.beside(), &o.vol, &o.why);
    ASSERT_TRUE(o.ok) << o.why;
    for (uint64_t at = raw.size() - 1; at > 4096; at -= 4096 - 1) {
        counted.asked = 0;
        uint8_t b = 0;
        ASSERT_EQ(o.vol.src.read(o.vol.src.ctx, at, &b, 1), 1u) << at;
        EXPECT_EQ(b, raw[at]) << at;
        EXPECT_LE(counted.asked, 256u * 1024) << at;
    }
}

// The index of the records takes at most a thousandth of the file, however
// small its records: a file of records of one byte each is read too.
TEST(Ecm, TheIndexStaysSmallWhateverTheRecords)
{
    const bytes raw = big_raw(1, 900);
    for (pack how : {pack::bytes, pack::sector, pack::run, pack::raw}) {
        const bytes ecm = ecm_packed(raw, {{how, 1}});
        memory_files beside;
        const opened o = load(ecm, "game.bin.ecm", beside);
        const std::string what = "packing " + std::to_string(static_cast<int>(how));
        expect_voices(o, what);
        const size_t index = disc_formats::ecm_index_bytes(o.vol.src);
        EXPECT_GT(index, 0u) << what;
        EXPECT_LE(index, ecm.size() / 1000) << what << ": " << ecm.size();
    }
}

}  // namespace
