// Telling a rip by its content: the plain image at byte 0 or after a kept
// pregap, and the sheet whose image lies beside it.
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

TEST(Load, APlainImageAtItsStartOrAfterAPregap)
{
    const bytes iso = voice_disc(true);
    const struct {
        const char* what;
        bytes image;
    } cases[] = {
        {"iso", iso},
        {"raw", wrap_raw(iso, 1, 2352)},
        {"raw with addresses", wrap_raw(iso, 2, 2352, 0, 0)},
        {"iso after a pregap", joined({bytes(150 * 2048, 0), iso})},
        {"raw after a pregap", wrap_raw(iso, 1, 2352, 150)},
        {"raw after a pregap, with addresses", wrap_raw(iso, 2, 2352, 150, 0)},
        {"subchannel after a pregap", wrap_raw(iso, 1, 2448, 150)},
        {"mode 2 subchannel after a pregap", wrap_raw(iso, 2, 2448, 150, 0)},
    };
    for (const auto& c : cases) {
        memory_files beside;
        expect_voices(load(c.image, "game.bin", beside), c.what);
        EXPECT_TRUE(beside.asked().empty()) << c.what;
    }
}

TEST(Load, APregapOfAnotherLengthIsNoImage)
{
    const bytes iso = voice_disc(true);
    for (uint32_t pregap : {1u, 149u, 151u, 300u}) {
        memory_files beside;
        const opened o = load(wrap_raw(iso, 1, 2352, pregap), "game.bin", beside);
        EXPECT_FALSE(o.ok) << pregap;
        EXPECT_NE(o.why.find("no ISO 9660 volume descriptor"), std::string::npos) << pregap;
    }
}

// A raw data track that does not start the disc: its ISO 9660 addresses
// count from the disc's start, its first sector's header tells where.
TEST(Load, ARawTrackMapsTheAddressesItsHeadersGive)
{
    const uint32_t first = 20000;
    memory_files beside;
    expect_voices(load(wrap_raw(voice_disc(true, first), 1, 2352, 0, first), "t2.bin", beside),
                  "mode 1");
    expect_voices(load(wrap_raw(voice_disc(true, first), 2, 2448, 150, first), "t2.bin", beside),
                  "mode 2, pregap");
    // A track mastered on its own: its addresses count from its own start.
    expect_voices(load(wrap_raw(voice_disc(true), 1, 2352, 0, first), "t2.bin", beside),
                  "relative addresses");
    // Without the headers' word the addresses fall before the track.
    const opened o = load(wrap_raw(voice_disc(true, first), 1, 2352), "t2.bin", beside);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.why, "root directory outside the image");
}

TEST(Load, ASheetReadsTheImageItNames)
{
    const bytes bin = wrap_raw(voice_disc(true), 1, 2352);
    memory_files beside;
    beside.add("Game 1.bin", bin);
    const std::string sheet = "FILE \"Game 1.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
                              "    INDEX 01 00:00:00\r\n";
    expect_voices(load(text_bytes(sheet), "game.cue", beside), "sheet");
    EXPECT_EQ(beside.asked(), std::vector<std::string>{"Game 1.bin"});
}

// Tracks of one file, each of its own sector size, as chdman's extractcd
// writes them: every track at the sum of those before it.
TEST(Load, ASheetPlacesEachTrackOfAFileAtItsOwnSectorSize)
{
    const bytes sound = audio_track(225, 0).data;
    const struct {
        const char* what;
        std::string sheet;
        std::vector<named_file> files;
    } cases[] = {
        {"sound, then 2048-byte data",
         "FILE \"all.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
         " TRACK 02 MODE1/2048\n  INDEX 01 00:03:00\n",
         {{"all.bin", joined({sound, voice_disc(true, 225)})}}},
        {"sound, then Mode 2 without sync and header",
         "FILE \"all.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
         " TRACK 02 MODE2/2336\n  INDEX 01 00:03:00\n",
         {{"all.bin", joined({sound, data_track(voice_disc(true, 225), 2, 2336, 225).data})}}},
        {"a later session after a file of two sizes",
         "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"
         " TRACK 02 AUDIO\n  INDEX 01 00:00:24\nREM SESSION 02\n"
         "FILE \"b.bin\" BINARY\n TRACK 03 MODE1/2352\n  INDEX 01 00:00:00\n",
         {{"a.bin", joined({old_disc(), audio_track(100, 24).data})},
          {"b.bin", wrap_raw(voice_disc(true, 124 + 11400), 1, 2352)}}},
    };
    for (const auto& c : cases) {
        memory_files beside;
        for (const named_file& f : c.files)
            beside.add(f.name, f.data);
        expect_voices(load(text_bytes(c.sheet), "game.cue", beside), c.what);
    }
}

TEST(Load, SaysWhatIsMissing)
{
    const struct {
        const char* what;
        std::string file;
        const char* why;
    } cases[] = {
        {"empty", "", msg_template(msg::load_empty_file, msg_lang::en)},
        {"text", "hello\n", msg_template(msg::load_not_an_image, msg_lang::en)},
        {"sheet without its image",
         "FILE \"lost.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "lost.bin: No such file or directory"},
        {"sheet naming what is no image",
         "FILE \"game.cue\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "game.cue: no ISO 9660 volume descriptor"},
        {"sheet with its name in escapes",
         "FILE \"\x1b[2J.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "?[2J.bin: No such file or directory"},
        {"sheet without a data track", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "read as a CUE sheet: no data track in the cue sheet; give the rip's own sheet or its "
         "image instead"},
        // A sheet and a table of contents are told apart by what they
        // hold, not by a line that opens one of them: TRACK names its
        // number first in a sheet, its mode in a table.
        {"a table without its kind", "// t1\nTRACK MODE1\nDATAFILE \"lost.bin\"\n",
         "lost.bin: No such file or directory"},
        {"a table whose only track is sound", "TRACK AUDIO\nFILE \"a.bin\" 0 00:04:00\n",
         "no data track in the cdrdao table of contents"},
        {"a sheet whose track comes first", "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
         "read as a CUE sheet: track before any file line; give the rip's own sheet or its "
         "image instead"},
        {"a sheet whose track names no mode", "FILE \"a.bin\" BINARY\nTRACK MODE1\n",
         "read as a CUE sheet: track line without a mode; give the rip's own sheet or its "
         "image instead"},
        {"a sheet that remarks on a track",
         "REM TRACK MODE1\nFILE \"lost.bin\" BINARY\n"
         "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "lost.bin: No such file or directory"},
        {"a sheet opening with a catalog",
         "CATALOG 0000000000000\nFILE a.bin BINARY\n"
         "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "read as a CUE sheet: no data track in the cue sheet; give the rip's own sheet or its "
         "image instead"},
    };
    for (const auto& c : cases) {
        memory_files beside;
        beside.add("game.cue", text_bytes(c.file));
        const opened o = load(text_bytes(c.file), "game.cue", beside);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.why, c.why) << c.what;
    }
}

}  // namespace
