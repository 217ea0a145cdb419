// ECM images: records of raw bytes and of sectors whose computable bytes
// were left out, read as the raw image they stand for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/disc.h"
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
    const bytes whole = ecm_of(wrap_raw(voice_disc(true), 1, 2352));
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
        {"no EDC", bytes(whole.begin(), whole.end() - 4),
         "a damaged ECM image: it ends without its EDC"},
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

TEST(Ecm, EveryCutOfTheFileFailsWithAReason)
{
    const bytes whole = ecm_of(wrap_raw(voice_disc(true), 2, 2352));
    for (size_t cut = 4; cut < whole.size(); cut += 97) {
        memory_files beside;
        const opened o = load(bytes(whole.begin(), whole.begin() + static_cast<long>(cut)),
                              "game.ecm", beside);
        EXPECT_FALSE(o.ok) << cut;
        EXPECT_FALSE(o.why.empty()) << cut;
    }
}

}  // namespace
