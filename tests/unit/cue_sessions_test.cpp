// CUE sheets of whole discs: the data track of the last session that has
// one, and the disc addresses that its volume counts from.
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

TEST(CueSessions, ReadsTheLastSessionAtItsDiscAddress)
{
    const uint32_t later = 24 + 11400;
    const bytes old2048 = old_disc();
    const bytes sound = audio_track(300, 0).data;
    const sheet_disc cases[] = {
        {"two sessions, raw",
         "FILE \"g.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
         "REM SESSION 02\r\n  TRACK 02 MODE2/2352\r\n    INDEX 01 00:00:24\r\n",
         {{"g.bin", joined({wrap_raw(old2048, 1, 2352, 0, 0),
                            wrap_raw(voice_disc(true, later), 2, 2352, 0, later)})}}},
        {"two sessions, 2048",
         "REM SESSION 01\nFILE \"g.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:24\n",
         {{"g.bin", joined({old2048, voice_disc(true, later)})}}},
        {"cd-extra, a file per track",
         "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"d.bin\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n",
         {{"a.bin", sound}, {"d.bin", voice_disc(true, 300 + 11400)}}},
        {"two sessions, a file each",
         "FILE \"o.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"d.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n",
         {{"o.iso", old2048}, {"d.iso", voice_disc(true, later)}}},
        {"sound first, a file per track, silence before the data",
         "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"d.bin\" BINARY\n  TRACK 02 MODE1/2048\n    PREGAP 00:02:00\n    INDEX 01 "
         "00:00:00\n",
         {{"a.bin", sound}, {"d.bin", voice_disc(true, 450)}}},
        {"the first file keeps the first pregap",
         "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
         "FILE \"d.bin\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n",
         {{"a.bin", joined({bytes(150 * 2352, 0), sound})}, {"d.bin", voice_disc(true, 300)}}},
        {"data in the first session only",
         "REM SESSION 01\nFILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"a.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         {{"d.bin", voice_disc(true)}, {"a.bin", sound}}},
        {"the first data track of the session",
         "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "FILE \"o.bin\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n",
         {{"d.bin", voice_disc(true)}, {"o.bin", old2048}}},
    };
    for (const auto& c : cases) {
        memory_files beside;
        for (const named_file& f : c.files)
            beside.add(f.name, f.data);
        expect_voices(load(text_bytes(c.sheet), "disc.cue", beside), c.what);
    }
}

// Every cut of a two-session sheet fails with a reason or reads a volume:
// the voices, or the first session's before the second is told.
TEST(CueSessions, EveryCutOfTheSheet)
{
    const uint32_t later = 24 + 11400;
    const std::string whole =
        "FILE \"o.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
        "REM SESSION 02\nFILE \"d.iso\" BINARY\n  TRACK 02 MODE1/2048\n"
        "    PREGAP 00:00:10\n    INDEX 01 00:00:00\n";
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        memory_files beside;
        beside.add("o.iso", old_disc());
        beside.add("d.iso", voice_disc(true, later + 10));
        const opened o = load(text_bytes(whole.substr(0, cut)), "disc.cue", beside);
        if (!o.ok) {
            EXPECT_FALSE(o.why.empty()) << cut;
        } else if (find(o.vol, "OLD.PCM") == nullptr || cut == whole.size()) {
            expect_voices(o, std::to_string(cut));
        }
    }
}

TEST(CueSessions, TheParseGivesTheSessionAndWhatLiesBefore)
{
    const std::string sheet =
        "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
        "FILE \"b.bin\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n"
        "REM SESSION 03\nFILE \"c.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 04 MODE2/2352\n    PREGAP 00:01:00\n    INDEX 01 00:01:05\n"
        "  TRACK 05 MODE1/2352\n    INDEX 01 00:09:00\n";
    cue_track t;
    std::string why;
    ASSERT_TRUE(cue_parse(sheet.data(), sheet.size(), &t, &why)) << why;
    EXPECT_EQ(t.file, "c.bin");
    EXPECT_EQ(t.session, 3u);
    EXPECT_EQ(t.position, 80u);
    EXPECT_EQ(t.silence, 75u);
    EXPECT_EQ(t.base, 150u);
    EXPECT_EQ(t.layout.start, 80u * 2352);
    ASSERT_EQ(t.files_before.size(), 2u);
    EXPECT_EQ(t.files_before[0].name, "a.bin");
    EXPECT_EQ(t.files_before[0].sector_size, 2352u);
    EXPECT_EQ(t.files_before[1].name, "b.bin");
    EXPECT_EQ(t.files_before[1].sector_size, 2048u);
}

}  // namespace
