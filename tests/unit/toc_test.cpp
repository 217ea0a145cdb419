// cdrdao rips: the table of contents named, the image it names beside it.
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

const char k_sound[] = "TRACK AUDIO\nFILE \"game.bin\" 0 00:04:00\n\n";  // 300 sectors

TEST(CdrdaoToc, ReadsTheFirstDataTrack)
{
    const bytes iso = voice_disc(true);
    const bytes sound = audio_track(300, 0).data;
    const struct {
        const char* what;
        std::string toc;
        bytes image;
    } cases[] = {
        {"mode 1 raw", "CD_ROM\n\n// Track 1\nTRACK MODE1_RAW\nDATAFILE \"game.bin\" 00:10:00\n",
         wrap_raw(iso, 1, 2352, 0, 0)},
        {"mode 1, its offset", "CD_ROM\nTRACK MODE1\nDATAFILE \"game.bin\" #4096 00:00:31\n",
         joined({bytes(4096, 0xEE), iso})},
        {"mode 2 raw, pregap kept",
         "CD_ROM_XA\nTRACK MODE2_RAW\nDATAFILE \"game.bin\"\nSTART 00:02:00\n",
         wrap_raw(iso, 2, 2352, 150, 0)},
        {"mode 2 form 1", "CD_ROM_XA\nTRACK MODE2_FORM1\nDATAFILE \"game.bin\"\n", iso},
        // cdrdao read-cd's way with every Mode 2 track: the subheader kept.
        {"mode 2 form mix", "CD_ROM_XA\nTRACK MODE2_FORM_MIX\nDATAFILE \"game.bin\" 00:00:31\n",
         data_track(iso, 2, 2336, 0).data},
        {"mode 2, sound first",
         std::string("CD_ROM_XA\n") + k_sound + "TRACK MODE2\nDATAFILE \"game.bin\" #705600\n",
         joined({sound, data_track(voice_disc(true, 300), 2, 2336, 300).data})},
        {"subchannel", "CD_ROM\nTRACK MODE1_RAW RW_RAW\nNO COPY\nDATAFILE \"game.bin\" 0\n",
         wrap_raw(iso, 1, 2448, 0, 0)},
        {"catalog, cd-text, file with a start",
         "CATALOG \"0000000000000\"\nCD_ROM\nCD_TEXT { LANGUAGE_MAP { 0 : EN }\n"
         "LANGUAGE 0 { TITLE \"a } b\" } }\nTRACK MODE1\nFILE \"game.bin\" #2048 00:00:01\n",
         joined({bytes(4096, 0xEE), iso})},
        {"sound first",
         std::string("CD_ROM\n") + k_sound + "TRACK MODE1\nDATAFILE \"game.bin\" #705600\n",
         joined({sound, voice_disc(true, 300)})},
        {"sound whose length is given in samples",
         "CD_ROM\nTRACK AUDIO\nFILE \"game.bin\" 0 176400\nTRACK MODE1\nDATAFILE \"game.bin\" "
         "#705600\n",
         joined({sound, voice_disc(true, 300)})},
        {"two sound tracks first",
         std::string("CD_ROM\n") + k_sound +
             "TRACK AUDIO\nFILE \"game.bin\" 00:04:00 00:04:00\nTRACK MODE1\nDATAFILE \"game.bin\" "
             "#1411200\n",
         joined({sound, sound, voice_disc(true, 600)})},
        {"sound first, silence before the data",
         std::string("CD_ROM\n") + k_sound +
             "TRACK MODE1\nPREGAP 00:02:00\nDATAFILE \"game.bin\" #705600\n",
         joined({sound, voice_disc(true, 450)})},
        {"sound first, raw",
         std::string("CD_DA\n") + k_sound +
             "TRACK MODE1_RAW\nZERO MODE1_RAW 00:01:00\nDATAFILE \"game.bin\" #705600\nSTART "
             "00:02:00\n",
         joined({sound, wrap_raw(voice_disc(true, 450), 1, 2352, 75, 450)})},
        // The disc's kind is a line that cdrdao takes as optional.
        {"no kind", "TRACK MODE1\nDATAFILE \"game.bin\"\n", iso},
        {"no kind, comments and cd-text first",
         "// by hand\nCD_TEXT { LANGUAGE_MAP { 0 : EN } }\n\n// Track 1\nTRACK MODE1_RAW\n"
         "DATAFILE \"game.bin\"\n",
         wrap_raw(iso, 1, 2352, 0, 0)},
        {"no kind, a catalog first",
         "CATALOG \"0000000000000\"\ntrack mode2_form_mix\ndatafile \"game.bin\"\n",
         data_track(iso, 2, 2336, 0).data},
        {"no kind, sound first",
         std::string(k_sound) + "TRACK MODE1\nDATAFILE \"game.bin\" #705600\n",
         joined({sound, voice_disc(true, 300)})},
    };
    for (const auto& c : cases) {
        memory_files beside;
        beside.add("game.bin", c.image);
        const opened o = load(text_bytes(c.toc), "rips/game.toc", beside);
        expect_voices(o, c.what);
        EXPECT_EQ(beside.asked(), std::vector<std::string>{"game.bin"}) << c.what;
    }
}

TEST(CdrdaoToc, SaysWhatIsWrong)
{
    const struct {
        const char* what;
        std::string toc;
        const char* why;
    } cases[] = {
        {"sound only", std::string("CD_DA\n") + k_sound,
         "no data track in the cdrdao table of contents"},
        {"no track", "CD_ROM\n", "no data track in the cdrdao table of contents"},
        {"mode 2 form 2 alone", "CD_ROM_XA\nTRACK MODE2_FORM2\nDATAFILE \"game.bin\"\n",
         "read as a cdrdao table of contents: unsupported track mode MODE2_FORM2"},
        {"no file", "CD_ROM\nTRACK MODE1\n",
         "read as a cdrdao table of contents: the data track names no file"},
        {"a file line without its name", "CD_ROM\nTRACK MODE1\nDATAFILE",
         "a file line without a name in the cdrdao table of contents"},
        {"its image missing", "CD_ROM\nTRACK MODE1\nDATAFILE \"lost.bin\"\n",
         "lost.bin: No such file or directory"},
        {"no track mode", "CD_ROM\nTRACK", "a damaged cdrdao table of contents"},
        {"no kind, sound only", k_sound, "no data track in the cdrdao table of contents"},
        {"no kind, mode 2 form 2 alone", "TRACK MODE2_FORM2\nDATAFILE \"game.bin\"\n",
         "read as a cdrdao table of contents: unsupported track mode MODE2_FORM2"},
        {"no kind, no file", "// one track\nTRACK MODE1\n",
         "read as a cdrdao table of contents: the data track names no file"},
        {"no kind, its image missing", "TRACK MODE1\nDATAFILE \"lost.bin\"\n",
         "lost.bin: No such file or directory"},
    };
    for (const auto& c : cases) {
        memory_files beside;
        beside.add("game.bin", voice_disc(true));
        const opened o = load(text_bytes(c.toc), "game.toc", beside);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.why, c.why) << c.what;
    }
}

TEST(CdrdaoToc, EveryCutOfTheTable)
{
    const std::string whole =
        std::string("CD_ROM\n") + k_sound +
        "TRACK MODE1\nPREGAP 00:02:00\nDATAFILE \"game.bin\" #705600 00:00:31\n";
    const bytes image = joined({audio_track(300, 0).data, voice_disc(true, 450)});
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        memory_files beside;
        beside.add("game.bin", image);
        const opened o = load(text_bytes(whole.substr(0, cut)), "game.toc", beside);
        if (o.ok)
            expect_voices(o, std::to_string(cut));
        else
            EXPECT_FALSE(o.why.empty()) << cut;
    }
}

}  // namespace
