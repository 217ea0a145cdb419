// Alcohol 120% rips: the Media Descriptor named, its image beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc_images.h"

namespace {

using namespace disc_fixture;

uint8_t mds_mode(const track_spec& t)
{
    return t.mode == 0 ? 0xA9 : t.mode == 1 ? 0xAA : 0xAC;
}

// A descriptor of version 1.3 for `tracks` laid out in one image: the
// header, a block per session, three lead-in blocks (A0, A1, A2) and a
// block per track in each session, an extra block per track, the footer
// and the image's name (UTF-16 when `wide`).
bytes mds_bytes(const std::vector<track_spec>& tracks, const std::string& name, bool wide = false)
{
    std::vector<std::vector<const track_spec*>> sessions;
    for (const track_spec& t : tracks) {
        if (sessions.empty() || sessions.back().front()->session != t.session)
            sessions.emplace_back();
        sessions.back().push_back(&t);
    }
    size_t blocks = 0;
    for (const auto& s : sessions)
        blocks += 3 + s.size();
    const size_t session_at = 88;
    const size_t tracks_at = session_at + 24 * sessions.size();
    const size_t extra_at = tracks_at + 80 * blocks;
    const size_t footer_at = extra_at + 8 * tracks.size();
    const size_t name_at = footer_at + 16;
    bytes b(name_at + (name.size() + 1) * (wide ? 2 : 1), 0);
    std::copy_n("MEDIA DESCRIPTOR\x01\x03", 18, b.begin());
    put_le(b, 0x14, sessions.size(), 2);
    put_le(b, 0x50, session_at, 4);
    size_t block = tracks_at;
    size_t number = 1;
    for (size_t s = 0; s < sessions.size(); ++s) {
        const auto& group = sessions[s];
        const size_t sb = session_at + 24 * s;
        put_le(b, sb + 0, static_cast<uint32_t>(group.front()->lba - 150), 4);
        put_le(b, sb + 4, group.back()->end_lba(), 4);
        put_le(b, sb + 8, s + 1, 2);
        b[sb + 0x0A] = static_cast<uint8_t>(3 + group.size());
        b[sb + 0x0B] = 3;
        put_le(b, sb + 0x0C, number, 2);
        put_le(b, sb + 0x0E, number + group.size() - 1, 2);
        put_le(b, sb + 0x14, block, 4);
        for (uint8_t point : {0xA0, 0xA1, 0xA2}) {
            b[block + 4] = point;
            block += 80;
        }
        for (const track_spec* t : group) {
            b[block] = mds_mode(*t);
            b[block + 1] = t->sector == 2448 ? 0x08 : 0;
            b[block + 4] = static_cast<uint8_t>(number);
            put_le(b, block + 0x0C, extra_at + 8 * (number - 1), 4);
            put_le(b, block + 0x10, t->sector, 2);
            put_le(b, block + 0x24, t->lba, 4);
            put_le(b, block + 0x28, t->start(), 8);
            put_le(b, block + 0x30, 1, 4);
            put_le(b, block + 0x34, footer_at, 4);
            put_le(b, extra_at + 8 * (number - 1), t->pregap, 4);
            put_le(b, extra_at + 8 * (number - 1) + 4, t->sectors(), 4);
            block += 80;
            ++number;
        }
    }
    put_le(b, footer_at, name_at, 4);
    put_le(b, footer_at + 4, wide ? 1 : 0, 4);
    for (size_t i = 0; i < name.size(); ++i) {
        if (wide)
            put_le(b, name_at + 2 * i, static_cast<uint8_t>(name[i]), 2);
        else
            b[name_at + i] = static_cast<uint8_t>(name[i]);
    }
    return b;
}

struct mds_case {
    const char* what;
    std::vector<track_spec> tracks;
    std::string name = "*.mdf";
    const char* image = "Game.mdf";
    bool wide = false;
};

std::vector<mds_case> good_cases()
{
    const uint32_t later = 40 + 11400;
    return {
        {"mode 1", {data_track(voice_disc(true), 1, 2352, 0)}},
        {"mode 2 with subchannel", {data_track(voice_disc(true), 2, 2448, 0)}},
        {"2048-byte sectors", {data_track(voice_disc(true), 1, 2048, 0)}},
        {"audio first",
         {audio_track(300, 0), data_track(voice_disc(true, 450), 1, 2352, 450, 1, 150)}},
        {"audio first, 2048",
         {audio_track(300, 0), data_track(voice_disc(true, 300), 1, 2048, 300)}},
        {"second session",
         {data_track(old_disc(), 1, 2048, 0), audio_track(16, 24),
          data_track(voice_disc(true, later), 1, 2048, later, 2)}},
        {"second session after audio",
         {audio_track(40, 0), data_track(voice_disc(true, later), 2, 2352, later, 2)}},
        {"its image named",
         {data_track(voice_disc(true), 1, 2352, 0)},
         "other disc.mdf",
         "other disc.mdf"},
        {"its image named in UTF-16",
         {data_track(voice_disc(true), 1, 2352, 0)},
         "wide.mdf",
         "wide.mdf",
         true},
    };
}

TEST(MediaDescriptor, ReadsTheDataTrackOfTheLastSession)
{
    for (mds_case& c : good_cases()) {
        memory_files beside;
        beside.add(c.image, lay_out(c.tracks));
        const opened o = load(mds_bytes(c.tracks, c.name, c.wide), "rips/Game.mds", beside);
        expect_voices(o, c.what);
        EXPECT_EQ(beside.asked(), std::vector<std::string>{c.image}) << c.what;
    }
}

TEST(MediaDescriptor, SaysWhatIsWrong)
{
    std::vector<track_spec> one{data_track(voice_disc(true), 1, 2352, 0)};
    const bytes image = lay_out(one);
    const bytes good = mds_bytes(one, "*.mdf");
    std::vector<track_spec> sound{audio_track(20, 0)};
    lay_out(sound);
    std::vector<track_spec> odd{data_track(voice_disc(true), 2, 2336, 0)};
    lay_out(odd);
    bytes no_sessions = good;
    put_le(no_sessions, 0x14, 0, 2);
    bytes many_sessions = good;
    put_le(many_sessions, 0x14, 100, 2);
    bytes sessions_away = good;
    put_le(sessions_away, 0x50, 0xFFFFFFF0u, 4);
    bytes tracks_away = good;
    put_le(tracks_away, 88 + 0x14, 0x7FFFFFFFu, 4);
    bytes footer_away = good;
    put_le(footer_away, 88 + 24 + 3 * 80 + 0x34, good.size(), 4);
    bytes unnamed = good;
    unnamed[unnamed.size() - 6] = 0;
    const struct {
        const char* what;
        bytes mds;
        bool with_image;
        std::string why;
    } cases[] = {
        {"no image", good, false, "game.mdf: No such file or directory"},
        {"sound only", mds_bytes(sound, "*.mdf"), true, "no data track in the Media Descriptor"},
        {"2336-byte sectors", mds_bytes(odd, "*.mdf"), true, "a data track of 2336-byte sectors"},
        {"no session", no_sessions, true, "a damaged Media Descriptor"},
        {"too many sessions", many_sessions, true, "a damaged Media Descriptor"},
        {"session blocks past the end", sessions_away, true, "a damaged Media Descriptor"},
        {"track blocks past the end", tracks_away, true, "a damaged Media Descriptor"},
        {"footer past the end", footer_away, true, "a damaged Media Descriptor"},
        {"empty name", unnamed, true, "a damaged Media Descriptor"},
        {"header only", bytes(good.begin(), good.begin() + 40), true, "a damaged Media Descriptor"},
    };
    for (const auto& c : cases) {
        memory_files beside;
        if (c.with_image)
            beside.add("game.mdf", image);
        const opened o = load(c.mds, "game.mds", beside);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.why, c.why) << c.what;
    }
}

// A start so far that the sums of the reads would wrap round to the image's
// first bytes is no track there.
TEST(MediaDescriptor, AStartPastTheImageIsNoTrack)
{
    const bytes iso = voice_disc(true);
    std::vector<track_spec> one{data_track(iso, 1, 2048, 0)};
    bytes mds = mds_bytes(one, "*.mdf");
    put_le(mds, 88 + 24 + 3 * 80 + 0x28, ~uint64_t{0} - 10 * 2048 + 1, 8);
    memory_files beside;
    beside.add("game.mdf", bytes(iso.begin() + 10 * 2048, iso.end()));
    const opened o = load(mds, "game.mds", beside);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.why, "game.mdf: no ISO 9660 volume descriptor");
}

// Every cut of a two-session descriptor fails with a reason or reads the
// voices, never outside the descriptor (its buffer is of its exact size).
TEST(MediaDescriptor, EveryCutOfTheDescriptor)
{
    std::vector<track_spec> tracks = good_cases()[5].tracks;
    const bytes image = lay_out(tracks);
    const bytes whole = mds_bytes(tracks, "*.mdf");
    for (size_t cut = 16; cut <= whole.size(); ++cut) {
        memory_files beside;
        beside.add("game.mdf", image);
        const opened o = load(bytes(whole.begin(), whole.begin() + static_cast<long>(cut)),
                              "game.mds", beside);
        if (o.ok || cut == whole.size())
            expect_voices(o, std::to_string(cut));
        else
            EXPECT_FALSE(o.why.empty()) << cut;
    }
}

}  // namespace
