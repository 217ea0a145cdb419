// A later session whose root lists the files of the earlier ones where they
// were written: every block is read from the data track that holds it, and
// a block that no data track holds reads nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc_images.h"

namespace {

using namespace disc_fixture;

bytes text_bytes(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

// old_disc() as the first session: 24 blocks, OLD.PCM at block 21.
const bytes k_old = pattern(100, 9);
constexpr uint32_t k_old_blocks = 24;

// The later session at the disc's address `at`: A.PCM in it, and names
// for blocks of the disc outside it.  `gap` lies in no data track.
bytes later_session(uint32_t at, uint32_t gap)
{
    iso_builder b(31);
    b.primary(at + 20, 2 * k_block);
    b.terminator(17);
    std::vector<record> iso = dots(at + 20);
    iso.push_back(record{name_of("A.PCM;1"), at + 24, static_cast<uint32_t>(k_voice.size())});
    iso.push_back(record{name_of("OLD.PCM;1"), 21, static_cast<uint32_t>(k_old.size())});
    iso.push_back(record{name_of("LONG.PCM;1"), 21, 10 * k_block});  // runs past its track
    iso.push_back(record{name_of("GAP.PCM;1"), gap, 100});
    iso.push_back(record{name_of("PAST.PCM;1"), at + 40, 100});  // after the last track
    iso.push_back(record{name_of("OLDDIR"), 20, k_block, 2});    // the first session's root
    b.records(20, iso);
    b.data(24, k_voice);
    return b.image();
}

// What LONG.PCM gives: the first session's blocks from 21 to its end.
bytes old_tail()
{
    const bytes old = old_disc();
    return bytes(old.begin() + 21 * k_block, old.begin() + k_old_blocks * k_block);
}

// What the later session's names read: its own file, the first session's
// file and folder through the first session's track, nothing for a block
// that no data track holds.
void expect_merged(const opened& o, const std::string& what)
{
    ASSERT_TRUE(o.ok) << what << ": " << o.why;
    const struct {
        const char* name;
        bytes content;
    } reads[] = {
        {"A.PCM", k_voice}, {"OLD.PCM", k_old}, {"LONG.PCM", old_tail()},
        {"GAP.PCM", {}},    {"PAST.PCM", {}},
    };
    for (const auto& r : reads) {
        const disc_file* f = find(o.vol, r.name);
        ASSERT_TRUE(f) << what << ": " << r.name;
        EXPECT_EQ(read_all(o.vol, *f, 3000), r.content) << what << ": " << r.name;
    }
    const disc_file* dir = find(o.vol, "OLDDIR");
    ASSERT_TRUE(dir) << what;
    std::vector<disc_file> listed;
    std::string why;
    ASSERT_TRUE(disc_list_folder(o.vol, *dir, &listed, &why)) << what << ": " << why;
    EXPECT_EQ(names(disc_volume{o.vol.src, o.vol.layout, false, listed, {}, {}}),
              std::vector<std::string>{"OLD.PCM"})
        << what;
}

TEST(DiscTracks, AFileOfAnEarlierSessionIsReadFromItsTrack)
{
    const uint32_t two = k_old_blocks + 11400;
    const uint32_t three = k_old_blocks + 300 + 2 * 11400;
    const bytes sound = audio_track(300, 0).data;
    const sheet_disc cases[] = {
        {"one file of 2048-byte sectors",
         "FILE \"g.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:24\n",
         {{"g.bin", joined({old_disc(), later_session(two, 30)})}}},
        {"one file of raw sectors",
         "FILE \"g.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:24\n",
         {{"g.bin", joined({wrap_raw(old_disc(), 1, 2352, 0, 0),
                            wrap_raw(later_session(two, 30), 1, 2352, 0, two)})}}},
        {"2048 first, then raw Mode 2, a file each",
         "FILE \"o.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"d.bin\" BINARY\n  TRACK 02 MODE2/2352\n    INDEX 01 00:00:00\n",
         {{"o.iso", old_disc()}, {"d.bin", wrap_raw(later_session(two, 30), 2, 2352, 0, two)}}},
        {"raw 2448 first, then 2048, a file each",
         "FILE \"o.bin\" BINARY\n  TRACK 01 MODE1/2448\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"d.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n",
         {{"o.bin", wrap_raw(old_disc(), 1, 2448, 0, 0)}, {"d.iso", later_session(two, 30)}}},
        {"a session of sound between, its blocks in no data track",
         "FILE \"o.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"a.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
         "REM SESSION 03\nFILE \"d.iso\" BINARY\n  TRACK 03 MODE1/2048\n    INDEX 01 00:00:00\n",
         {{"o.iso", old_disc()}, {"a.bin", sound}, {"d.iso", later_session(three, two + 5)}}},
    };
    for (const auto& c : cases) {
        memory_files beside;
        for (const named_file& f : c.files)
            beside.add(f.name, f.data);
        expect_merged(load(text_bytes(c.sheet), "disc.cue", beside), c.what);
    }
}

// A CloneCD image of the same two sessions: the table of contents gives
// each track's address and its session's lead-out, the image holds the
// sessions one after the other.
TEST(DiscTracks, AFileOfAnEarlierSessionIsReadFromACloneCdImage)
{
    const uint32_t two = k_old_blocks + 8 + 11400;
    const std::string ccd = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=2\r\n"
                            "[Entry 0]\r\nSession=1\r\nPoint=0x01\r\nControl=0x04\r\nPLBA=0\r\n"
                            "[Entry 1]\r\nSession=1\r\nPoint=0xa2\r\nControl=0x04\r\nPLBA=24\r\n"
                            "[Entry 2]\r\nSession=2\r\nPoint=0x02\r\nControl=0x04\r\nPLBA=" +
                            std::to_string(two) +
                            "\r\n"
                            "[Entry 3]\r\nSession=2\r\nPoint=0xa2\r\nControl=0x04\r\nPLBA=99999\r\n"
                            "[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=2\r\nINDEX 1=" +
                            std::to_string(two) + "\r\n";
    // Between the sessions the image keeps 8 sectors that no track holds.
    const bytes image = joined({wrap_raw(old_disc(), 1, 2352, 0, 0), bytes(8 * 2352, 0x5A),
                                wrap_raw(later_session(two, 30), 2, 2352, 0, two)});
    memory_files beside;
    beside.add("game.img", image);
    expect_merged(load(text_bytes(ccd), "game.ccd", beside), "CloneCD");
}

// Where a file before the read track's own is missing, the earlier tracks
// cannot be placed: the volume reads its own files, and nothing of theirs.
TEST(DiscTracks, AnEarlierTrackBehindAMissingFileIsLeftOut)
{
    const uint32_t two = 300 + k_old_blocks + 11400;
    memory_files beside;
    beside.add("o.bin", wrap_raw(old_disc(), 1, 2352, 0, 300));
    beside.add("d.bin", wrap_raw(later_session(two, 30), 1, 2352, 0, two));
    const opened o =
        load(text_bytes("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                        "FILE \"o.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n"
                        "REM SESSION 02\nFILE \"d.bin\" BINARY\n  TRACK 03 MODE1/2352\n"
                        "    INDEX 01 00:00:00\n"),
             "disc.cue", beside);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(o.vol.layout.first_lba, two);  // from the sector headers
    EXPECT_TRUE(o.vol.earlier.empty());
    const disc_file* voice = find(o.vol, "A.PCM");
    const disc_file* old = find(o.vol, "OLD.PCM");
    ASSERT_TRUE(voice && old);
    EXPECT_EQ(read_all(o.vol, *voice), k_voice);
    EXPECT_TRUE(read_all(o.vol, *old).empty());
}

// A drive's disc: every block at 2048 bytes times its address, the later
// session where the drive says it starts.  Its root names the files of the
// first session, which are read from there.
TEST(DiscTracks, ADriveIsReadFromTheSessionThatItNames)
{
    const uint32_t two = k_old_blocks + 100;  // a gap that no session holds
    const auto disc = [two](const bytes& later) {
        bytes image = old_disc();
        image.resize(size_t{two} * k_block, 0);
        return joined({image, later});
    };
    const bytes merged = disc(later_session(two, 30));
    iso_builder cut(20);  // a later session whose root lies past the disc
    cut.primary(two + 500);
    cut.terminator(17);
    const std::vector<std::string> later = {"A.PCM",   "OLD.PCM",  "LONG.PCM",
                                            "GAP.PCM", "PAST.PCM", "OLDDIR"};
    const struct {
        const char* what;
        bytes image;
        uint32_t session;
        std::vector<std::string> root;  // empty: refused
        bytes old;                      // what OLD.PCM reads
    } cases[] = {
        {"the last session", merged, two, later, k_old},
        {"one of its own addresses", disc(later_session(0, 30)), two, later, bytes(100, 0)},
        {"no word from the drive", merged, 0, {"OLD.PCM"}, k_old},
        {"no volume where it says", merged, two - 50, {"OLD.PCM"}, k_old},
        {"past the end of the disc", merged, two + 1000, {"OLD.PCM"}, k_old},
        {"a volume there, its root past the end", disc(cut.image()), two, {}, {}},
    };
    for (const auto& c : cases) {
        memory_files beside;
        disc_source src = beside.named(c.image);
        src.last_session = c.session;
        opened o;
        o.ok = disc_load(src, "/dev/sr0", beside.beside(), &o.vol, &o.why);
        if (c.root.empty()) {
            EXPECT_FALSE(o.ok) << c.what;
            EXPECT_EQ(reason_text(o.why, msg_lang::en), "root directory outside the image")
                << c.what;
            continue;
        }
        ASSERT_TRUE(o.ok) << c.what << ": " << o.why;
        EXPECT_EQ(names(o.vol), c.root) << c.what;
        const disc_file* old = find(o.vol, "OLD.PCM");
        ASSERT_TRUE(old) << c.what;
        EXPECT_EQ(read_all(o.vol, *old), c.old) << c.what;
        if (const disc_file* voice = find(o.vol, "A.PCM")) {
            EXPECT_EQ(read_all(o.vol, *voice), k_voice) << c.what;
        }
    }
}

// The earlier tracks that a volume takes: each wholly before the track
// read, none over another, sectors that hold a block.
TEST(DiscTracks, AnEarlierTrackLiesBeforeTheOneReadAndOverNoOther)
{
    memory_image img(old_disc());
    disc_volume vol{};
    vol.src = img.source();
    vol.layout = disc_layout{0, 2048, 0, 1000};
    const struct {
        const char* what;
        uint32_t first;
        uint64_t blocks;
        uint32_t sector_size;
        uint32_t data_offset;
        bool taken;
    } cases[] = {
        {"the first", 100, 50, 2048, 0, true},
        {"over the next", 60, 50, 2048, 0, false},
        {"before it", 0, 100, 2352, 16, true},
        {"after both, up to the track read", 150, 850, 2448, 24, true},
        {"into the track read", 990, 20, 2048, 0, false},
        {"over the first", 120, 10, 2048, 0, false},
        {"no blocks", 200, 0, 2048, 0, false},
        {"sectors too small", 10, 5, 2000, 0, false},
        {"user data past the sector", 10, 5, 2352, 400, false},
    };
    for (const auto& c : cases) {
        const disc_track t{img.source(), disc_layout{0, c.sector_size, c.data_offset, c.first},
                           c.blocks};
        EXPECT_EQ(disc_add_earlier(&vol, t), c.taken) << c.what;
    }
    ASSERT_EQ(vol.earlier.size(), 3u);
    EXPECT_EQ(vol.earlier[0].layout.first_lba, 0u);
    EXPECT_EQ(vol.earlier[1].layout.first_lba, 100u);
    EXPECT_EQ(vol.earlier[2].layout.first_lba, 150u);
}

}  // namespace
