#include "disc/disc.h"

#include "disc_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace disc_fixture;

TEST(DiscOpen, ListsTheRootWithoutDotsAndReadsTheFiles)
{
    memory_image img(voice_disc(false));
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_FALSE(o.vol.joliet);
    EXPECT_EQ(names(o.vol), (std::vector<std::string>{"A.PCM", "EMPTY.EPK", "MOVIE.EPK", "SUB"}));
    const disc_file* sub = find(o.vol, "SUB");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->folder);
    EXPECT_EQ(sub->size, 0u);
    EXPECT_EQ(read_all(o.vol, *find(o.vol, "A.PCM")), k_voice);
    EXPECT_EQ(read_all(o.vol, *find(o.vol, "MOVIE.EPK")), k_movie);
    EXPECT_EQ(read_all(o.vol, *find(o.vol, "EMPTY.EPK")), bytes());
    EXPECT_EQ(read_all(o.vol, *sub), bytes());
}

TEST(DiscOpen, UsesTheJolietNamesWhenPresent)
{
    memory_image img(voice_disc(true));
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_TRUE(o.vol.joliet);
    EXPECT_EQ(names(o.vol), (std::vector<std::string>{"a.pcm", "Empty.epk", "Movie.epk", "Sub"}));
    EXPECT_EQ(read_all(o.vol, *find(o.vol, "Movie.epk")), k_movie);
}

TEST(DiscOpen, JolietOnlyWithItsEscapeSequence)
{
    const struct {
        const char* escape;
        bool joliet;
    } cases[] = {{"%/@", true}, {"%/C", true}, {"%/E", true}, {"%/F", false}, {"\0\0\0", false}};
    for (const auto& c : cases) {
        bytes image = voice_disc(true);
        std::memcpy(&image[17 * k_block + 88], c.escape, 3);
        memory_image img(image);
        opened o = open_image(img);
        ASSERT_TRUE(o.ok) << o.why;
        EXPECT_EQ(o.vol.joliet, c.joliet) << c.escape;
        EXPECT_EQ(o.vol.root.front().name, c.joliet ? "a.pcm" : "A.PCM") << c.escape;
    }
}

// ---- Names ------------------------------------------------------------------

// The names listed for a root holding one record named `name`, then KEEP.
std::vector<std::string> listed(const bytes& name, bool joliet)
{
    iso_builder b(24);
    b.primary(20);
    if (joliet)
        b.joliet(21);
    b.terminator(joliet ? 18 : 17);
    std::vector<record> recs = dots(joliet ? 21 : 20);
    recs.push_back(record{name, 22, 1});
    recs.push_back(record{joliet ? ucs2("KEEP") : name_of("KEEP"), 22, 1});
    b.records(joliet ? 21 : 20, recs);
    b.records(20, dots(20));
    memory_image img(b.image());
    opened o = open_image(img);
    EXPECT_TRUE(o.ok) << o.why;
    std::vector<std::string> n = names(o.vol);
    EXPECT_FALSE(n.empty());
    if (!n.empty() && n.back() == "KEEP")
        n.pop_back();
    return n;
}

TEST(DiscNames, IsoNames)
{
    const struct {
        const char* name;
        const char* expected;  // nullptr: left out
    } cases[] = {
        {"A.PCM;1", "A.PCM"},   {"README.;1", "README"},
        {"README.", "README"},  {"NOVERSION.EPK", "NOVERSION.EPK"},
        {"A.PCM;12", "A.PCM"},  {"X;1", "X"},
        {".;1", nullptr},       {";1", nullptr},
        {"A/B.PCM;1", nullptr}, {"A\\B.PCM;1", nullptr},
        {"..;1", nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> got = listed(name_of(c.name), false);
        if (c.expected)
            EXPECT_EQ(got, std::vector<std::string>{c.expected}) << c.name;
        else
            EXPECT_TRUE(got.empty()) << c.name;
    }
    EXPECT_TRUE(listed(bytes{'A', 0, 'B'}, false).empty()) << "NUL inside";
}

TEST(DiscNames, JolietNamesAsUtf8)
{
    const struct {
        std::vector<uint16_t> units;
        const char* expected;  // nullptr: left out
    } cases[] = {
        // 音声.PCM;1
        {{0x97F3, 0x58F0, '.', 'P', 'C', 'M', ';', '1'}, "\xE9\x9F\xB3\xE5\xA3\xB0.PCM"},
        {{'v', 'o', 'i', 'c', 'e', '.', 'p', 'c', 'm', ';', '1'}, "voice.pcm"},
        {{'r', 'e', 'a', 'd', 'm', 'e', '.', ';', '1'}, "readme"},
        {{0xE9}, "\xC3\xA9"},                                // é, two bytes
        {{0xD834, 0xDD1E, '.', 'P'}, "\xF0\x9D\x84\x9E.P"},  // a surrogate pair
        {{0xD834, '.', 'P'}, nullptr},                       // high surrogate alone
        {{'A', 0xDD1E}, nullptr},                            // low surrogate alone
        {{'A', 0xD834}, nullptr},                            // high surrogate at the end
        {{'A', 0xD834, 0xDD1E}, "A\xF0\x9D\x84\x9E"},        // a pair as the last units
        {{'A', 0, 'B'}, nullptr},
        {{'A', '/', 'B'}, nullptr},
        {{'A', '\\', 'B'}, nullptr},
        {{'.', ';', '1'}, nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> got = listed(ucs2(c.units), true);
        if (c.expected)
            EXPECT_EQ(got, std::vector<std::string>{c.expected}) << c.expected;
        else
            EXPECT_TRUE(got.empty()) << got.front();
    }
    EXPECT_TRUE(listed(bytes{0, 'A', 0}, true).empty()) << "odd length";
}

// ---- Records ----------------------------------------------------------------

TEST(DiscRecords, SizesFoldersAndWhatCannotBeRead)
{
    iso_builder b(24);
    b.primary(20);
    b.terminator(17);
    std::vector<record> recs = dots(20);
    recs.push_back(record{name_of("PLAIN.PCM;1"), 22, 4000});
    recs.push_back(record{name_of("DIR"), 21, 4096, 2});
    recs.push_back(record{name_of("HIDDEN.PCM;1"), 22, 10, 1});  // the hidden flag
    recs.push_back(record{name_of("BIG.PCM;1"), 22, 0xFFFFF800u, 0x80});
    recs.push_back(record{name_of("BIG.PCM;1"), 23, 3000, 0});
    recs.push_back(record{name_of("UNIT.PCM;1"), 22, 10, 0, 1, 0});
    recs.push_back(record{name_of("GAP.PCM;1"), 22, 10, 0, 0, 1});
    recs.push_back(record{name_of("AFTER.PCM;1"), 22, 20});
    recs.push_back(record{name_of("PIECES"), 21, 2048, 0x82});
    recs.push_back(record{name_of("PIECES"), 22, 2048, 0x02});
    b.records(20, recs);
    memory_image img(b.image());
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.why;
    const struct {
        const char* name;
        uint32_t size;
        bool folder;
        bool readable;
    } expected[] = {
        {"PLAIN.PCM", 4000, false, true}, {"DIR", 0, true, false},
        {"HIDDEN.PCM", 10, false, true},  {"BIG.PCM", 0xFFFFF800u + 3000, false, false},
        {"UNIT.PCM", 10, false, false},   {"GAP.PCM", 10, false, false},
        {"AFTER.PCM", 20, false, true},   {"PIECES", 0, true, false},
    };
    ASSERT_EQ(o.vol.root.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const disc_file& f = o.vol.root[i];
        EXPECT_EQ(f.name, expected[i].name);
        EXPECT_EQ(f.size, expected[i].size) << f.name;
        EXPECT_EQ(f.folder, expected[i].folder) << f.name;
        EXPECT_EQ(f.readable, expected[i].readable) << f.name;
        if (!f.readable) {
            char c;
            EXPECT_EQ(disc_read(o.vol, f, 0, &c, 1), 0u) << f.name;
        }
    }
}

TEST(DiscRecords, ARecordLeavingItsSectorOrOfLengthZeroEndsTheSector)
{
    // Behind 44 records that fill the sector up to byte 2004: a length of 0
    // and a good record after it, or a good record whose length byte says it
    // would reach into the next sector, neither listed; or a record of 44
    // bytes that ends exactly where the sector ends, listed.
    enum class tail { zero_length, leaving, filling };
    for (tail kind : {tail::zero_length, tail::leaving, tail::filling}) {
        iso_builder b(24);
        b.primary(20, 2 * k_block);
        b.terminator(17);
        std::vector<record> first = dots(20);
        std::vector<std::string> expected;
        for (int i = 0; i < 44; ++i) {
            expected.push_back("F" + std::to_string(100 + i) + ".PCM");
            first.push_back(record{name_of(expected.back() + ";1"), 22, 1});
        }
        const size_t end = b.records(20, first);
        if (kind == tail::zero_length) {
            ASSERT_LE(b.records(20, {record{name_of("L;1"), 22, 1}}, end + 2), k_block);
        } else if (kind == tail::leaving) {
            ASSERT_LE(b.records(20, {record{name_of("C;1"), 22, 1}}, end), k_block);
            ASSERT_GT(end + 60, k_block);
            b.block(20)[end] = 60;
        } else {
            ASSERT_EQ(b.records(20, {record{name_of("FILLS.PCM;1"), 22, 1}}, end), k_block);
            expected.push_back("FILLS.PCM");
        }
        b.records(21, {record{name_of("NEXT.PCM;1"), 22, 1}});
        memory_image img(b.image());
        opened o = open_image(img);
        ASSERT_TRUE(o.ok) << o.why;
        expected.push_back("NEXT.PCM");
        EXPECT_EQ(names(o.vol), expected) << static_cast<int>(kind);
    }
}

TEST(DiscRecords, ARecordTooShortForItsNameIsLeftOut)
{
    iso_builder b(24);
    b.primary(20);
    b.terminator(17);
    b.records(20, {record{name_of("LONGNAME.PCM;1"), 22, 1}, record{name_of("OK;1"), 22, 1}});
    b.block(20)[32] = 200;  // the name would run past the record
    memory_image img(b.image());
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(names(o.vol), std::vector<std::string>{"OK"});
}

// ---- Damaged images ---------------------------------------------------------

TEST(DiscOpen, RefusesDamagedVolumes)
{
    const struct {
        const char* what;
        void (*damage)(iso_builder&);
        const char* why;
    } cases[] = {
        {"root too large", [](iso_builder& b) { b.primary(20, DISC_ROOT_MAX + 1); },
         "root directory too large"},
        {"root past the end", [](iso_builder& b) { b.primary(23, 2 * k_block); },
         "root directory outside the image"},
        {"root at a huge block", [](iso_builder& b) { b.primary(0xFFFFFFFFu); },
         "root directory outside the image"},
        {"no primary", [](iso_builder& b) { b.block(16)[0] = 2; }, "no ISO 9660 volume descriptor"},
        {"block size", [](iso_builder& b) { b.block(16)[129] = 0x04; },
         "logical blocks other than 2048 bytes"},
        {"primary after the terminator",
         [](iso_builder& b) {
             std::memmove(b.block(17), b.block(16), k_block);
             b.terminator(16);
         },
         "no ISO 9660 volume descriptor"},
    };
    for (const auto& c : cases) {
        iso_builder b(24);
        b.primary(20);
        b.terminator(17);
        b.records(20, dots(20));
        c.damage(b);
        memory_image img(b.image());
        disc_volume vol;
        std::string why;
        const disc_layout layout{0, k_block, 0};
        EXPECT_FALSE(disc_open(img.source(), layout, &vol, &why)) << c.what;
        EXPECT_EQ(reason_text(why, msg_lang::en), c.why) << c.what;
    }
}

TEST(DiscOpen, AJolietRootThatCannotBeReadFallsBackToTheIsoNames)
{
    bytes image = voice_disc(true);
    std::memset(&image[17 * k_block + 156 + 2], 0x7F, 8);  // its extent far past the end
    memory_image img(image);
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_FALSE(o.vol.joliet);
    EXPECT_EQ(o.vol.root.front().name, "A.PCM");
}

TEST(DiscProbe, TellsTheLayoutFromTheContent)
{
    const bytes iso = voice_disc(true);
    const struct {
        const char* what;
        bytes image;
        uint64_t start;
        uint32_t sector_size;
        uint32_t data_offset;
    } cases[] = {
        {"iso", iso, 0, 2048, 0},
        {"mode 1", wrap_raw(iso, 1, 2352), 0, 2352, 16},
        {"mode 2 form 1", wrap_raw(iso, 2, 2352), 0, 2352, 24},
        {"mode 1 subchannel", wrap_raw(iso, 1, 2448), 0, 2448, 16},
        {"mode 2 subchannel", wrap_raw(iso, 2, 2448), 0, 2448, 24},
        {"after a pregap", wrap_raw(iso, 1, 2352, 150), 150 * 2352, 2352, 16},
    };
    for (const auto& c : cases) {
        memory_image img(c.image);
        disc_layout layout;
        std::string why;
        ASSERT_TRUE(disc_probe(img.source(), c.start, &layout, &why)) << c.what << ": " << why;
        EXPECT_EQ(layout.start, c.start) << c.what;
        EXPECT_EQ(layout.sector_size, c.sector_size) << c.what;
        EXPECT_EQ(layout.data_offset, c.data_offset) << c.what;
    }
}

TEST(DiscProbe, RefusesWhatIsNoImage)
{
    const bytes iso = voice_disc(false);
    bytes form2 = wrap_raw(iso, 2, 2352);
    form2[16 * 2352 + 18] |= 0x20;
    bytes mode0 = wrap_raw(iso, 1, 2352);
    mode0[16 * 2352 + 15] = 0;
    bytes no_sync = wrap_raw(iso, 1, 2352);
    no_sync[16 * 2352 + 5] = 0;
    const struct {
        const char* what;
        bytes image;
        uint64_t start;
    } cases[] = {
        {"empty", bytes(), 0},
        {"zeros", bytes(40 * k_block, 0), 0},
        {"text", name_of("FILE \"x.bin\" BINARY\r\n"), 0},
        {"cut before the id", bytes(iso.begin(), iso.begin() + 16 * k_block + 3), 0},
        {"start past the end", iso, 1u << 30},
        {"start at a huge byte", iso, ~uint64_t{0} - 100},
        {"mode 2 form 2", form2, 0},
        {"mode 0", mode0, 0},
        {"sync broken", no_sync, 0},
        {"pregap not skipped", wrap_raw(iso, 1, 2352, 150), 0},
    };
    for (const auto& c : cases) {
        memory_image img(c.image);
        disc_layout layout;
        std::string why;
        EXPECT_FALSE(disc_probe(img.source(), c.start, &layout, &why)) << c.what;
        EXPECT_EQ(reason_text(why, msg_lang::en), "no ISO 9660 volume descriptor") << c.what;
    }
}

// ---- Reads ------------------------------------------------------------------

TEST(DiscRead, RawImagesGiveTheBytesOfTheIso)
{
    const bytes iso = voice_disc(true);
    const struct {
        int mode;
        uint32_t sector;
        uint32_t pregap;
    } kinds[] = {{1, 2352, 0}, {2, 2352, 0}, {1, 2448, 0}, {2, 2448, 0}, {2, 2352, 150}};
    for (const auto& k : kinds) {
        memory_image img(wrap_raw(iso, k.mode, k.sector, k.pregap));
        opened o = open_image(img, uint64_t{k.pregap} * k.sector);
        ASSERT_TRUE(o.ok) << o.why;
        EXPECT_EQ(names(o.vol),
                  (std::vector<std::string>{"a.pcm", "Empty.epk", "Movie.epk", "Sub"}));
        for (size_t piece : {size_t{1}, size_t{777}, size_t{2048}, size_t{2049}, size_t{1} << 20}) {
            EXPECT_EQ(read_all(o.vol, *find(o.vol, "a.pcm"), piece), k_voice) << piece;
            EXPECT_EQ(read_all(o.vol, *find(o.vol, "Movie.epk"), piece), k_movie) << piece;
        }
    }
}

TEST(DiscRead, FromAnyOffsetUpToTheEndOfTheFile)
{
    for (uint32_t sector : {2048u, 2352u}) {
        const bytes iso = voice_disc(false);
        memory_image img(sector == 2048 ? iso : wrap_raw(iso, 1, sector));
        opened o = open_image(img);
        ASSERT_TRUE(o.ok) << o.why;
        const disc_file& movie = *find(o.vol, "MOVIE.EPK");
        for (uint64_t at : {0u, 1u, 2047u, 2048u, 4000u, 6221u, 6220u}) {
            bytes buf(k_movie.size() + 10, 0xAA);
            const size_t got = disc_read(o.vol, movie, at, buf.data(), buf.size());
            ASSERT_EQ(got, k_movie.size() - at) << at;
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<long>(got),
                                   k_movie.begin() + static_cast<long>(at)))
                << at;
            EXPECT_EQ(buf[got], 0xAA) << "nothing written past the file";
        }
        char c;
        EXPECT_EQ(disc_read(o.vol, movie, k_movie.size(), &c, 1), 0u);
        EXPECT_EQ(disc_read(o.vol, movie, uint64_t{1} << 40, &c, 1), 0u);
        EXPECT_EQ(disc_read(o.vol, movie, 0, &c, 0), 0u);
    }
}

TEST(DiscRead, AFileRunningPastTheEndOfTheImageReadsUpToTheEnd)
{
    for (uint32_t sector : {2048u, 2352u, 2448u}) {
        iso_builder b(23);
        b.primary(20);
        b.terminator(17);
        const bytes content = pattern(2 * k_block, 3);
        b.records(20, {record{name_of("CUT.PCM;1"), 21, 10 * k_block}});
        b.data(21, content);
        const bytes iso = b.image();
        memory_image img(sector == 2048 ? iso : wrap_raw(iso, 2, sector));
        opened o = open_image(img);
        ASSERT_TRUE(o.ok) << o.why;
        EXPECT_EQ(read_all(o.vol, o.vol.root.front(), 3000), content) << sector;
    }
}

TEST(DiscRead, RawSectorsComeInRunsNotOneByOne)
{
    iso_builder b(24 + 600);
    b.primary(20);
    b.terminator(17);
    const bytes content = pattern(600 * k_block, 4);
    b.records(20, {record{name_of("LONG.PCM;1"), 24, static_cast<uint32_t>(content.size())}});
    b.data(24, content);
    memory_image img(wrap_raw(b.image(), 1, 2352));
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.why;
    const size_t before = img.reads();
    EXPECT_EQ(read_all(o.vol, o.vol.root.front(), content.size()), content);
    EXPECT_LE(img.reads() - before, 4u);
}

// The run of raw sectors comes into the reader's own buffer, which starts on
// a page (the kernel copies into one that does not more slowly).
TEST(DiscRead, RawSectorsComeIntoABufferOnAPage)
{
    const bytes iso = voice_disc(true);
    for (uint32_t sector : {2352u, 2448u}) {
        memory_image img(wrap_raw(iso, 1, sector));
        opened o = open_image(img);
        ASSERT_TRUE(o.ok) << o.why;
        const size_t opening = img.reads_off_a_page();  // a descriptor's few bytes
        for (size_t piece : {size_t{1}, size_t{2049}, size_t{1} << 20}) {
            const size_t before = img.reads();
            EXPECT_EQ(read_all(o.vol, *find(o.vol, "Movie.epk"), piece), k_movie);
            EXPECT_GT(img.reads(), before);
        }
        EXPECT_EQ(img.reads_off_a_page(), opening) << sector;
    }
}

// Every cut of a small image either fails to open or reads a prefix of
// each file, never anything outside the image.
TEST(DiscRead, EveryCutOfTheImageFailsCleanlyOrReadsShort)
{
    const bytes iso = voice_disc(true);
    for (uint32_t sector : {2048u, 2352u}) {
        const bytes whole = sector == 2048 ? iso : wrap_raw(iso, 1, sector);
        const size_t step = sector == 2048 ? 1 : 7;
        for (size_t cut = 0; cut < whole.size(); cut += step) {
            memory_image img(bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
            opened o = open_image(img);
            if (!o.ok) {
                EXPECT_FALSE(o.why.empty());
                continue;
            }
            for (const disc_file& f : o.vol.root) {
                const bytes got = read_all(o.vol, f, 1000);
                const bytes empty;
                const bytes& full = f.name == "a.pcm"       ? k_voice
                                    : f.name == "Movie.epk" ? k_movie
                                                            : empty;
                ASSERT_LE(got.size(), full.size()) << cut;
                EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin())) << cut << f.name;
            }
        }
    }
}

// A read error part-way through a file ends its read there, in both layouts.
TEST(DiscRead, AReadErrorEndsTheReadWhereItStruck)
{
    const bytes iso = voice_disc(false);
    for (uint32_t sector : {2048u, 2352u}) {
        memory_image img(sector == 2048 ? iso : wrap_raw(iso, 1, sector));
        opened o = open_image(img);
        ASSERT_TRUE(o.ok) << o.why;
        const disc_file& movie = *find(o.vol, "MOVIE.EPK");
        const size_t first = size_t{movie.extent} * sector;
        // The byte after the file's last one in the image.
        const size_t end = first + k_movie.size() / k_block * sector + (sector == 2048 ? 0 : 16) +
                           k_movie.size() % k_block;
        for (size_t at = first; at < end; at += 331) {
            img.fail_from(at);
            const bytes got = read_all(o.vol, movie, 5000);
            ASSERT_LT(got.size(), k_movie.size()) << at;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), k_movie.begin())) << at;
        }
    }
}

// ---- CUE sheets -------------------------------------------------------------

TEST(CueParse, FindsTheFirstDataTrack)
{
    const struct {
        const char* what;
        std::string text;
        const char* file;
        uint32_t sector_size;
        uint32_t data_offset;
        uint64_t start;
    } cases[] = {
        {"plain", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
         "game.bin", 2352, 16, 0},
        {"crlf and mode 2",
         "FILE \"ORUM (Disc 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
         "ORUM (Disc 1).bin", 2352, 24, 0},
        {"iso track", "FILE rip.iso BINARY\nTRACK 1 MODE1/2048\nINDEX 1 00:00:00\n", "rip.iso",
         2048, 0, 0},
        {"subchannel", "FILE a.img BINARY\nTRACK 01 MODE1/2448\nINDEX 01 00:00:00\n", "a.img", 2448,
         16, 0},
        {"lower case, bom, tabs, no last newline",
         "\xEF\xBB\xBF"
         "file\t\"x.bin\"\tbinary\ntrack 01 mode2/2352\nindex 01 00:02:00",
         "x.bin", 2352, 24, 150 * 2352},
        {"rem, catalog, title, performer, flags, pregap",
         "REM GENRE Game\r\nCATALOG 0000000000000\r\nTITLE \"ORUM\"\r\nPERFORMER \"X\"\r\n"
         "FILE \"d.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n  FLAGS DCP\r\n  PREGAP 00:02:00\r\n"
         "  INDEX 00 00:00:00\r\n  INDEX 01 01:02:03\r\n",
         "d.bin", 2352, 16, ((1 * 60 + 2) * 75 + 3) * uint64_t{2352}},
        {"audio first, same file",
         "FILE \"all.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
         " TRACK 02 MODE1/2352\n  INDEX 00 10:00:00\n  INDEX 01 10:02:00\n",
         "all.bin", 2352, 16, (10 * 60 + 2) * 75 * uint64_t{2352}},
        {"audio first, its own file",
         "FILE \"t1.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
         "FILE \"t2.bin\" BINARY\n TRACK 02 MODE2/2352\n  INDEX 01 00:00:00\n"
         "FILE \"t3.bin\" BINARY\n TRACK 03 MODE1/2352\n  INDEX 01 00:00:00\n",
         "t2.bin", 2352, 24, 0},
        {"name without quotes keeps its case",
         "FILE GAME.BIN BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "GAME.BIN", 2352, 16, 0},
        {"frames up to 74", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:59:74\n", "a.bin",
         2352, 16, (59 * 75 + 74) * uint64_t{2352}},
        {"unclosed quote", "FILE \"a b.bin\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "a b.bin",
         2352, 16, 0},
        // chdman's extractcd: the data track's own sectors after the sound's.
        {"audio first, same file, data of another sector size",
         "FILE \"all.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
         " TRACK 02 MODE1/2048\n  INDEX 01 00:03:00\n",
         "all.bin", 2048, 0, 225 * uint64_t{2352}},
        {"sound, then data whose pregap is of its own size",
         "FILE \"all.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
         " TRACK 02 MODE1/2048\n  INDEX 00 00:03:00\n  INDEX 01 00:05:00\n",
         "all.bin", 2048, 0, 225 * uint64_t{2352} + 150 * uint64_t{2048}},
        {"two sound tracks of a file, then mode 2 without sync and header",
         "FILE \"all.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
         " TRACK 02 AUDIO\n  INDEX 01 00:01:00\n TRACK 03 MODE2/2336\n  INDEX 01 00:04:00\n",
         "all.bin", 2336, 8, 300 * uint64_t{2352}},
        {"a data track of its own after sound of another size",
         "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"
         " TRACK 02 AUDIO\n  INDEX 01 00:00:10\n"
         "FILE \"b.bin\" BINARY\n TRACK 03 MODE1/2352\n  INDEX 01 00:00:00\n",
         "a.bin", 2048, 0, 0},
    };
    for (const auto& c : cases) {
        cue_track t;
        std::string why;
        ASSERT_TRUE(cue_parse(c.text.data(), c.text.size(), &t, &why)) << c.what << ": " << why;
        EXPECT_EQ(t.file, c.file) << c.what;
        EXPECT_EQ(t.layout.sector_size, c.sector_size) << c.what;
        EXPECT_EQ(t.layout.data_offset, c.data_offset) << c.what;
        EXPECT_EQ(t.layout.start, c.start) << c.what;
    }
}

TEST(CueParse, RefusesSheetsWithoutAReadableDataTrack)
{
    const struct {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        {"empty", "", "not a cue sheet"},
        {"no file line", "hello\nworld\n", "not a cue sheet"},
        {"binary", std::string("FILE \"a\" BINARY\n\0\0", 18), "not a cue sheet"},
        {"audio only", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "no data track in the cue sheet"},
        {"a mode whose sectors hold no volume",
         "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nTRACK 02 MODE2/2324\nINDEX 01 00:00:00\n"
         "TRACK 03 CDI/2352\n",
         "unsupported track mode MODE2/2324"},
        {"a mode shown as it may be",
         "FILE a.bin BINARY\nTRACK 01 \x1B[2J\xE9MODE9/99999999999999\nINDEX 01 00:00:00\n",
         "unsupported track mode ?[2J?MODE9/99999"},
        {"no index", "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\n", "data track without index 01"},
        {"next track before the index",
         "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\nTRACK 02 AUDIO\n",
         "data track without index 01"},
        {"track before any file", "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "track before any file line"},
        {"file without a name", "FILE\n", "file line without a name"},
        {"track without a mode", "FILE a.bin BINARY\nTRACK 01\n", "track line without a mode"},
        {"index without a time", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01\n",
         "index line without a time"},
    };
    for (const auto& c : cases) {
        cue_track t;
        std::string why;
        EXPECT_FALSE(cue_parse(c.text.data(), c.text.size(), &t, &why)) << c.what;
        EXPECT_EQ(reason_text(why, msg_lang::en), c.why) << c.what;
    }
}

TEST(CueParse, RefusesABadIndexTime)
{
    for (const char* time : {"00:60:00", "00:00:75", "0:0", "aa:00:00", "00:00:00:00", "00-00-00",
                             "1000:00:00", "00:00:0x", "::", "00:00:"}) {
        const std::string text = std::string("FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 ") +
                                 time + "\n";
        cue_track t;
        std::string why;
        EXPECT_FALSE(cue_parse(text.data(), text.size(), &t, &why)) << time;
        EXPECT_EQ(reason_text(why, msg_lang::en), "bad index time") << time;
    }
}

}  // namespace
