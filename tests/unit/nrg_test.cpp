// Nero images: the sectors, then the chain of chunks that the last bytes
// point to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc_images.h"

namespace {

using namespace disc_fixture;

uint8_t nrg_mode(const track_spec& t)
{
    if (t.mode == 0)
        return t.sector == 2448 ? 0x10 : 0x07;
    switch (t.sector) {
    case 2048:
        return t.mode == 1 ? 0x00 : 0x02;
    case 2336:
        return 0x03;
    case 2352:
        return t.mode == 1 ? 0x05 : 0x06;
    default:
        return t.mode == 1 ? 0x0F : 0x11;
    }
}

bytes chunk(const char* id, const bytes& body)
{
    bytes c(8, 0);
    std::copy_n(id, 4, c.begin());
    put_be(c, 4, body.size(), 4);
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

uint8_t to_bcd(uint32_t n)
{
    return static_cast<uint8_t>(((n / 10) << 4) | (n % 10));
}

// CUEX (an address as a signed block number) or CUES (as minutes,
// seconds and frames from 00:00:00): the lead-in, index 0 and 1 of each
// track, the lead-out.
bytes cue_chunk(const std::vector<const track_spec*>& group, uint32_t first, bool v2)
{
    bytes body;
    auto point = [&](uint32_t track, uint32_t index, int64_t lba) {
        bytes p(8, 0);
        p[0] = 0x41;
        p[1] = static_cast<uint8_t>(track);
        p[2] = to_bcd(index);
        if (v2) {
            put_be(p, 4, static_cast<uint32_t>(static_cast<int32_t>(lba)), 4);
        } else {
            const int64_t f = lba + 150;
            p[5] = static_cast<uint8_t>(f / 4500);
            p[6] = static_cast<uint8_t>(f / 75 % 60);
            p[7] = static_cast<uint8_t>(f % 75);
        }
        body.insert(body.end(), p.begin(), p.end());
    };
    point(0, 0, int64_t{group.front()->lba} - 150);
    uint32_t n = first;
    for (const track_spec* t : group) {
        point(to_bcd(n), 0, int64_t{t->lba} - t->pregap);
        point(to_bcd(n), 1, t->lba);
        ++n;
    }
    point(0xAA, 1, group.back()->end_lba());
    return chunk(v2 ? "CUEX" : "CUES", body);
}

bytes dao_chunk(const std::vector<const track_spec*>& group, uint32_t first, bool v2)
{
    const size_t wide = v2 ? 8 : 4;
    bytes body(22, 0);
    body[20] = static_cast<uint8_t>(first);
    body[21] = static_cast<uint8_t>(first + group.size() - 1);
    for (const track_spec* t : group) {
        bytes e(18 + 3 * wide, 0);
        put_be(e, 12, t->sector, 2);
        e[14] = nrg_mode(*t);
        put_be(e, 18, t->offset, static_cast<int>(wide));
        put_be(e, 18 + wide, t->start(), static_cast<int>(wide));
        put_be(e, 18 + 2 * wide, t->offset + t->data.size(), static_cast<int>(wide));
        body.insert(body.end(), e.begin(), e.end());
    }
    put_be(body, 0, body.size(), 4);
    return chunk(v2 ? "DAOX" : "DAOI", body);
}

bytes etn_chunk(const std::vector<const track_spec*>& group, bool v2)
{
    bytes body;
    for (const track_spec* t : group) {
        bytes e(v2 ? 32 : 20, 0);
        const int wide = v2 ? 8 : 4;
        put_be(e, 0, t->start(), wide);
        put_be(e, wide, uint64_t{t->sectors()} * t->sector, wide);
        put_be(e, 2 * wide, nrg_mode(*t), 4);
        put_be(e, 2 * wide + 4, t->lba, 4);
        body.insert(body.end(), e.begin(), e.end());
    }
    return chunk(v2 ? "ETN2" : "ETNF", body);
}

// The chain: per session its cue sheet and disc-at-once blocks, or its
// track-at-once blocks, and a SINF; then MTYP and END!.
bytes nrg_chain(const std::vector<track_spec>& tracks, bool v2, bool dao)
{
    std::vector<std::vector<const track_spec*>> sessions;
    for (const track_spec& t : tracks) {
        if (sessions.empty() || sessions.back().front()->session != t.session)
            sessions.emplace_back();
        sessions.back().push_back(&t);
    }
    bytes chain;
    uint32_t first = 1;
    for (const auto& group : sessions) {
        const bytes parts = dao ? joined({cue_chunk(group, first, v2), dao_chunk(group, first, v2)})
                                : etn_chunk(group, v2);
        bytes count(4, 0);
        put_be(count, 0, group.size(), 4);
        chain = joined({chain, parts, chunk("SINF", count)});
        first += static_cast<uint32_t>(group.size());
    }
    return joined({chain, chunk("MTYP", bytes(4, 0)), chunk("END!", {})});
}

bytes footer(uint64_t chain_at, bool v2)
{
    bytes f(v2 ? 12 : 8, 0);
    std::copy_n(v2 ? "NER5" : "NERO", 4, f.begin());
    put_be(f, 4, chain_at, v2 ? 8 : 4);
    return f;
}

bytes nrg_bytes(std::vector<track_spec> tracks, bool v2, bool dao)
{
    const bytes data = lay_out(tracks);
    return joined({data, nrg_chain(tracks, v2, dao), footer(data.size(), v2)});
}

struct nrg_case {
    const char* what;
    std::vector<track_spec> tracks;
};

std::vector<nrg_case> good_cases()
{
    const uint32_t later = 40 + 11400;
    const bytes voices = voice_disc(true);
    return {
        {"2352, pregap kept", {data_track(voices, 1, 2352, 0, 1, 150)}},
        {"2048", {data_track(voices, 1, 2048, 0)}},
        {"2048, pregap kept", {data_track(voices, 1, 2048, 0, 1, 150)}},
        {"2336", {data_track(voices, 2, 2336, 0, 1, 150)}},
        {"2448 mode 2", {data_track(voices, 2, 2448, 0)}},
        {"audio first, 2048",
         {audio_track(300, 0), data_track(voice_disc(true, 450), 1, 2048, 450, 1, 150)}},
        {"second session, 2048",
         {data_track(old_disc(), 1, 2048, 0), audio_track(16, 24),
          data_track(voice_disc(true, later), 1, 2048, later, 2)}},
        {"second session, 2352",
         {audio_track(40, 0), data_track(voice_disc(true, later), 2, 2352, later, 2, 150)}},
    };
}

TEST(Nero, ReadsTheDataTrackOfTheLastSessionOfEveryKind)
{
    for (bool v2 : {true, false}) {
        for (bool dao : {true, false}) {
            for (const nrg_case& c : good_cases()) {
                memory_files beside;
                const std::string what = std::string(c.what) + (v2 ? " v2" : " v1") +
                                         (dao ? " dao" : " tao");
                expect_voices(load(nrg_bytes(c.tracks, v2, dao), "game.nrg", beside), what);
                EXPECT_TRUE(beside.asked().empty()) << what;
            }
        }
    }
}

TEST(Nero, SaysWhatIsWrong)
{
    // A pregap before the track, so that no plain image lies at byte 0.
    std::vector<track_spec> one{data_track(voice_disc(true), 1, 2048, 0, 1, 150)};
    const bytes data = lay_out(one);
    const bytes chain = nrg_chain(one, true, true);
    auto image = [&](const bytes& c, uint64_t at) { return joined({data, c, footer(at, true)}); };
    bytes huge = chain;
    put_be(huge, 4, 0x7FFFFFF0u, 4);  // the first chunk's length
    bytes odd = chain;
    odd[8 + 4 * 8 + 8 + 21] = 0;  // DAOX: last track before the first
    bytes etn_odd = nrg_chain(one, true, false);
    put_be(etn_odd, 4, 31, 4);
    bytes many;
    for (int i = 0; i < 1100; ++i)
        many = joined({many, chunk("MTYP", bytes(4, 0))});
    std::vector<track_spec> sound{audio_track(20, 0)};
    const struct {
        const char* what;
        bytes file;
        const char* why;
    } cases[] = {
        {"chain past the end", image(chain, uint64_t{1} << 40), "a damaged Nero image"},
        {"chain in the footer", image(chain, data.size() + chain.size() + 2),
         "a damaged Nero image"},
        {"a chunk too large", image(huge, data.size()), "a damaged Nero image"},
        {"tracks out of order", image(odd, data.size()), "a damaged Nero image"},
        {"track blocks cut", image(etn_odd, data.size()), "a damaged Nero image"},
        {"no END!", image(bytes(chain.begin(), chain.end() - 8), data.size()),
         "a damaged Nero image"},
        {"chunks without end", image(joined({many, chain}), data.size()), "a damaged Nero image"},
        {"sound only", nrg_bytes(sound, true, true), "no data track in the Nero image"},
        {"the track's sectors missing", joined({chain, footer(0, true)}),
         "no ISO 9660 volume descriptor"},
    };
    for (const auto& c : cases) {
        memory_files beside;
        const opened o = load(c.file, "game.nrg", beside);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.why, c.why) << c.what;
    }
}

// An image whose last bytes only look like the mark is read as what it is.
TEST(Nero, AMarkWithoutItsChunksEndsSomeOtherImage)
{
    for (bool v2 : {true, false}) {
        memory_files beside;
        bytes end = footer(uint64_t{1} << 30, v2);
        expect_voices(load(joined({voice_disc(true), end}), "game.iso", beside), "iso");
        expect_voices(load(joined({wrap_raw(voice_disc(true), 1, 2352), end}), "game.bin", beside),
                      "raw");
    }
}

// A chunk with no data in it is read as empty (found by the fuzzer: the
// read of nothing into nowhere).
TEST(Nero, AnEmptyChunkIsReadAsEmpty)
{
    std::vector<track_spec> one{data_track(voice_disc(true), 1, 2048, 0)};
    const bytes data = lay_out(one);
    std::vector<const track_spec*> group{&one.front()};
    bytes count(4, 0);
    put_be(count, 0, 1, 4);
    const bytes chain = joined(
        {chunk("CUEX", {}), dao_chunk(group, 1, true), chunk("SINF", count), chunk("END!", {})});
    memory_files beside;
    expect_voices(load(joined({data, chain, footer(data.size(), true)}), "game.nrg", beside),
                  "empty CUEX");
}

// Every cut of the chain, the footer kept, fails with a reason or reads the
// voices.
TEST(Nero, EveryCutOfTheChain)
{
    for (bool v2 : {true, false}) {
        std::vector<track_spec> tracks = good_cases()[6].tracks;
        const bytes data = lay_out(tracks);
        const bytes chain = nrg_chain(tracks, v2, v2);
        for (size_t cut = 0; cut <= chain.size(); ++cut) {
            memory_files beside;
            const bytes file = joined({data,
                                       bytes(chain.begin(), chain.begin() + static_cast<long>(cut)),
                                       footer(data.size(), v2)});
            const opened o = load(file, "game.nrg", beside);
            // A chain cut short leaves the plain image at byte 0: the
            // first session's volume.
            if (cut == chain.size() || (o.ok && find(o.vol, "OLD.PCM") == nullptr)) {
                expect_voices(o, std::to_string(cut));
            } else if (!o.ok) {
                EXPECT_FALSE(o.why.empty()) << cut;
            }
        }
    }
}

}  // namespace
