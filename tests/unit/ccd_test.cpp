// CloneCD rips: the control file named, its .img beside it, or the .sub.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc_images.h"

namespace {

using namespace disc_fixture;

struct ccd_track {
    int number;
    int session;
    int mode;  // 0 audio, 1, 2
    uint32_t lba;
};

// A control file as CloneCD writes it: the table of contents as [Entry n]
// sections, then a [TRACK n] for each track.
std::string ccd_text(const std::vector<ccd_track>& tracks, const char* eol = "\r\n")
{
    std::string t = std::string("[CloneCD]") + eol + "Version=3" + eol + "[Disc]" + eol +
                    "TocEntries=" + std::to_string(tracks.size() + 3) + eol +
                    "Sessions=" + std::to_string(tracks.back().session) + eol +
                    "DataTracksScrambled=0" + eol;
    int entry = 0;
    for (const ccd_track& tr : tracks) {
        t += "[Entry " + std::to_string(entry++) + "]" + eol +
             "Session=" + std::to_string(tr.session) + eol + "Point=0x" +
             (tr.number < 16 ? "0" : "") + std::to_string(tr.number) + eol + "ADR=0x01" + eol +
             "Control=0x0" + (tr.mode ? "4" : "0") + eol + "PLBA=" + std::to_string(tr.lba) + eol;
    }
    t += "[Entry " + std::to_string(entry) + "]" + eol + "Session=1" + eol + "Point=0xa2" + eol +
         "PLBA=99999" + eol;
    for (const ccd_track& tr : tracks) {
        t += "[TRACK " + std::to_string(tr.number) + "]" + eol + "MODE=" + std::to_string(tr.mode) +
             eol + (tr.mode ? "" : std::string("INDEX 0=0") + eol) +
             "INDEX 1=" + std::to_string(tr.lba) + eol;
    }
    return t;
}

bytes text_bytes(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

constexpr uint32_t k_raw = 2352;

TEST(CloneCd, ReadsTheDataTrackOfTheImageBesideTheControlFile)
{
    const uint32_t audio = 300;          // sectors of an audio track before the data
    const uint32_t second = 31 + 11400;  // the second session's track after the first's
    const struct {
        const char* what;
        std::vector<ccd_track> tracks;
        bytes image;
    } cases[] = {
        {"mode 1", {{1, 1, 1, 0}}, wrap_raw(voice_disc(true), 1, k_raw, 0, 0)},
        {"mode 2", {{1, 1, 2, 0}}, wrap_raw(voice_disc(true), 2, k_raw, 0, 0)},
        {"audio first",
         {{1, 1, 0, 0}, {2, 1, 1, audio}},
         joined(
             {bytes(audio * k_raw, 0x5A), wrap_raw(voice_disc(true, audio), 1, k_raw, 0, audio)})},
        {"second session, gaps left out",
         {{1, 1, 1, 0}, {2, 2, 1, second}},
         joined({wrap_raw(old_disc(), 1, k_raw, 0, 0), bytes((31 - 24) * k_raw, 0),
                 wrap_raw(voice_disc(true, second), 1, k_raw, 0, second)})},
        {"second session, its pregap kept",
         {{1, 1, 1, 0}, {2, 2, 2, second}},
         joined({wrap_raw(old_disc(), 1, k_raw, 0, 0), bytes((31 - 24 + 150) * k_raw, 0),
                 wrap_raw(voice_disc(true, second), 2, k_raw, 0, second)})},
        {"second session, audio first",
         {{1, 1, 0, 0}, {2, 2, 1, second}},
         joined(
             {bytes(31 * k_raw, 0x5A), wrap_raw(voice_disc(true, second), 1, k_raw, 0, second)})},
        {"the last session's first of two data tracks",
         {{1, 1, 1, 0}, {2, 2, 1, second}, {3, 2, 1, second + 31}},
         joined({wrap_raw(old_disc(), 1, k_raw, 0, 0), bytes((31 - 24) * k_raw, 0),
                 wrap_raw(voice_disc(true, second), 1, k_raw, 0, second),
                 wrap_raw(old_disc(second + 31), 1, k_raw, 0, second + 31)})},
    };
    for (const auto& c : cases) {
        for (const char* lead : {"", "\xEF\xBB\xBF"}) {  // a UTF-8 byte-order mark first
            memory_files beside;
            beside.add("Game.img", c.image);
            const opened o = load(text_bytes(lead + ccd_text(c.tracks)), "rips/Game.ccd", beside);
            expect_voices(o, std::string(c.what) + (*lead ? ", byte-order mark" : ""));
            EXPECT_EQ(beside.asked(), std::vector<std::string>{"Game.img"}) << c.what;
        }
    }
}

TEST(CloneCd, TheSubchannelFileOrTheImageAloneStandsForTheDisc)
{
    const bytes image = wrap_raw(voice_disc(true), 1, k_raw, 0, 0);
    memory_files beside;
    beside.add("game.img", image);
    expect_voices(load(bytes(96 * 40, 0xFF), "game.SUB", beside), "sub");
    EXPECT_EQ(beside.asked(), (std::vector<std::string>{"game.ccd", "game.img"}));
    memory_files none;
    expect_voices(load(image, "game.img", none), "img");
    EXPECT_TRUE(none.asked().empty());
}

// With the control file beside them, the subchannel file stands for the
// disc as the control file tells it: its last session.
TEST(CloneCd, TheSubchannelFileFollowsTheControlFileBesideIt)
{
    const uint32_t second = 31 + 11400;
    memory_files beside;
    beside.add("game.ccd", text_bytes(ccd_text({{1, 1, 1, 0}, {2, 2, 1, second}})));
    beside.add("game.img", joined({wrap_raw(old_disc(), 1, k_raw, 0, 0), bytes(7 * k_raw, 0),
                                   wrap_raw(voice_disc(true, second), 1, k_raw, 0, second)}));
    expect_voices(load(bytes(96 * 40, 0), "game.sub", beside), "sub");
    EXPECT_EQ(beside.asked(), (std::vector<std::string>{"game.ccd", "game.img"}));
}

TEST(CloneCd, SaysWhatIsMissing)
{
    const bytes image = wrap_raw(voice_disc(true), 1, k_raw, 0, 0);
    const struct {
        const char* what;
        std::string ccd;
        bool with_image;
        const char* why;
    } cases[] = {
        {"no image", ccd_text({{1, 1, 1, 0}}), false, "game.img: No such file or directory"},
        {"audio only", ccd_text({{1, 1, 0, 0}}), true, "no data track in the CloneCD control file"},
        {"mark only", "[CloneCD]", true, "no data track in the CloneCD control file"},
        {"track past the image", ccd_text({{1, 1, 1, 5000}}), true,
         "game.img: no ISO 9660 volume descriptor"},
        {"negative start", "[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=-5\n", true,
         "a damaged CloneCD control file"},
        {"zero byte", std::string("[CloneCD]\n\0", 11), true, "a damaged CloneCD control file"},
    };
    for (const auto& c : cases) {
        memory_files beside;
        if (c.with_image)
            beside.add("game.img", image);
        const opened o = load(text_bytes(c.ccd), "game.ccd", beside);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.why, c.why) << c.what;
    }
    memory_files beside;
    const opened sub = load(bytes(96, 0), "game.sub", beside);
    EXPECT_EQ(sub.why, "game.img: No such file or directory");
}

// Every cut of a control file fails with a reason or reads the voices.
TEST(CloneCd, EveryCutOfTheControlFile)
{
    const std::string whole = ccd_text({{1, 1, 0, 0}, {2, 2, 1, 31 + 11400}}, "\n");
    const bytes image = joined(
        {bytes(31 * k_raw, 0x5A), wrap_raw(voice_disc(true, 31 + 11400), 1, k_raw, 0, 31 + 11400)});
    for (size_t cut = 9; cut <= whole.size(); ++cut) {
        memory_files beside;
        beside.add("game.img", image);
        const opened o = load(text_bytes(whole.substr(0, cut)), "game.ccd", beside);
        if (o.ok)
            expect_voices(o, std::to_string(cut));
        else
            EXPECT_FALSE(o.why.empty()) << cut;
    }
}

}  // namespace
