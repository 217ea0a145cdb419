// The replacing write in pieces, and the batches that read their files a
// piece or a window at a time: the movie batch against the whole-buffer
// gatherer kept beside the tests, the PCM batch against a plain swap.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "extract/batch.h"
#include "extract/chunk.h"
#include "extract/epk_batch.h"
#include "extract/epk_scan.h"
#include "extract/failure.h"
#include "extract/pcm_batch.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "support.h"
#include "util/status.h"
#include "util/wav.h"
#include "whole_epk.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(OutFile, CommitsPiecesAndAHeaderWrittenLast)
{
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "named temporary file" : "the system's choice");
        named_temp seam(forced);
        for (bool earlier : {false, true}) {
            scratch_dir dir;
            const std::string name = dir.file("A.WAV").string();
            if (earlier) {
                write_bytes(name, bytes(5000, 0x55));
            }
            out_file* out = out_open(name.c_str());
            ASSERT_TRUE(out);
            EXPECT_TRUE(out_write(out, "....", 4));
            EXPECT_TRUE(out_write(out, "efgh", 4));
            EXPECT_TRUE(out_write_at(out, 0, "abcd", 4));
            EXPECT_TRUE(out_write(out, "ij", 2));
            EXPECT_EQ(out_commit(out), PLAT_OK);
            const bytes want = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
            EXPECT_EQ(read_bytes(name), want);
            EXPECT_EQ(entries_in(dir.path()), 1u) << "a temporary file was left behind";
        }
    }
}

TEST(OutFile, AnAbortedOrUncommittedFileLeavesTheEarlierOne)
{
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "named temporary file" : "the system's choice");
        named_temp seam(forced);
        scratch_dir dir;
        const std::string name = dir.file("A.WAV").string();
        const bytes earlier(5000, 0x55);
        write_bytes(name, earlier);
        out_file* out = out_open(name.c_str());
        ASSERT_TRUE(out);
        EXPECT_TRUE(out_write(out, "abcd", 4));
        out_abort(out);
        {
            out_replacing dropped(name.c_str());
            ASSERT_TRUE(dropped);
            EXPECT_TRUE(dropped.write("abcd", 4));
        }
        EXPECT_EQ(read_bytes(name), earlier);
        EXPECT_EQ(entries_in(dir.path()), 1u) << "a temporary file was left behind";
    }
}

// ---- the movie batch against the whole-buffer gatherer ---------------------

// A movie file of several voices: heads, bodies of every length, tails of
// several lengths or none, filler between them on the 4-byte grid and off
// it, and chunk headers that are no chunks.
bytes movie(unsigned seed, uint16_t rate)
{
    std::mt19937 rng(seed);
    bytes b(EPK_SCAN_START, 0x80);
    b[8] = static_cast<uint8_t>(rate >> 8);
    b[9] = static_cast<uint8_t>(rate);
    auto header = [&](size_t total, bool tail) {
        const uint8_t h[16] = {0,
                               0,
                               static_cast<uint8_t>(total >> 8),
                               static_cast<uint8_t>(total),
                               0,
                               0,
                               0,
                               1,
                               static_cast<uint8_t>(tail ? 0xFF : 0),
                               static_cast<uint8_t>(tail ? 0xFF : 0),
                               static_cast<uint8_t>(tail ? 0xFF : 0),
                               static_cast<uint8_t>(tail ? 0xFF : 0),
                               0,
                               0,
                               0,
                               0};
        b.insert(b.end(), h, h + 16);
    };
    auto noise = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) {
            b.push_back(static_cast<uint8_t>(rng()));
        }
    };
    const size_t bodies[] = {5144, 5148, 5880, 5152};  // the last is no body
    for (int voice = 0; voice < 12; ++voice) {
        header(16 + HEAD_PAYLOAD, false);
        noise(HEAD_PAYLOAD);
        for (unsigned k = rng() % 6; k > 0; --k) {
            header(16 + bodies[rng() % 4], false);
            noise(bodies[rng() % 3]);
            noise(4 * (rng() % 3));
        }
        if (rng() % 4 != 0) {
            header(16 + 4 * (1 + rng() % 1470), true);
            noise(4 * (1 + rng() % 1470));
        }
        noise(rng() % 5 == 0 ? 2 : 4 * (rng() % 8));
    }
    return b;
}

struct outcome {
    int status;
    std::string console;
    std::string name;
    std::map<std::string, bytes> files;
};

template <typename Convert>
outcome run_movie(Convert convert, const scratch_dir& disc, uint32_t listed)
{
    scratch_dir out;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(out.path());
    std::string root = (disc.path() / "").string();
    char path[BATCH_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    char name[260] = "E001.EPK";
    outcome o{};
    o.console = console_of([&] { o.status = convert(path, name, listed); });
    failure_forget();
    o.name = name;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) {
        o.files[e.path().filename().string()] = read_bytes(e.path());
    }
    std::filesystem::current_path(here);
    return o;
}

class small_window {
public:
    explicit small_window(size_t room) : was_(epk_window_max) { epk_window_max = room; }
    ~small_window() { epk_window_max = was_; }
    small_window(const small_window&) = delete;
    small_window& operator=(const small_window&) = delete;

private:
    size_t was_;
};

TEST(DecEpkStreamed, WritesWhatTheWholeBufferGathererWrote)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const bytes image = movie(seed, seed == 6 ? 0 : 22050);
        for (size_t room : {CHUNK_HEADER_SIZE + HEAD_PAYLOAD, size_t{20000}, size_t{1} << 20}) {
            small_window window(room);
            // The whole file, cut at a few places, and listed longer than it is.
            const size_t ends[] = {image.size(), image.size() - 1, image.size() * 2 / 3,
                                   EPK_SCAN_START + 17, EPK_SCAN_START + 18};
            for (size_t end : ends) {
                for (uint32_t extra : {0u, 1u}) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", window " +
                                 std::to_string(room) + ", " + std::to_string(end) +
                                 " bytes listed as " + std::to_string(end + extra));
                    scratch_dir disc;
                    write_bytes(disc.file("E001.EPK"),
                                bytes(image.begin(), image.begin() + static_cast<long>(end)));
                    const auto listed = static_cast<uint32_t>(end + extra);
                    outcome streamed = run_movie(dec_epk, disc, listed);
                    outcome whole = run_movie(whole_dec_epk, disc, listed);
                    EXPECT_EQ(streamed.status, whole.status);
                    EXPECT_EQ(streamed.console, whole.console);
                    EXPECT_EQ(streamed.name, whole.name);
                    EXPECT_TRUE(streamed.files == whole.files)
                        << streamed.files.size() << " files against " << whole.files.size();
                }
            }
        }
    }
}

TEST(EpkScan, CountsWhatTheBatchWrites)
{
    small_window window(20000);
    scratch_dir disc;
    const bytes image = movie(3, 18000);
    write_bytes(disc.file("E001.EPK"), image);
    const std::string path = (disc.path() / "E001.EPK").string();
    epk_voices found;
    ASSERT_EQ(epk_scan(path.c_str(), static_cast<uint32_t>(image.size()), &found), ST_OK);
    EXPECT_EQ(found.rate, 18000u);
    outcome written = run_movie(dec_epk, disc, static_cast<uint32_t>(image.size()));
    ASSERT_EQ(found.lengths.size(), written.files.size());
    uint64_t data = 0;
    for (size_t k = 0; k < found.lengths.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "E001_%02zu.WAV", k + 1);
        EXPECT_EQ(written.files[name].size(), WAV_HEADER_SIZE + found.lengths[k] / 2 * 2) << name;
        data += found.lengths[k];
    }
    EXPECT_EQ(found.total(), data);

    EXPECT_EQ(epk_scan(path.c_str(), static_cast<uint32_t>(image.size()) + 1, &found),
              ST_READ_FAIL);
    EXPECT_TRUE(found.lengths.empty());
    EXPECT_EQ(epk_scan(path.c_str(), 0, &found), ST_NO_MEMORY);
    const std::string missing = (disc.path() / "E002.EPK").string();
    EXPECT_EQ(epk_scan(missing.c_str(), 100, &found), ST_NOT_FOUND);
}

// One voice asked for: its WAV file alone, the bytes that the whole batch
// writes for it; a voice past the last fails, writing nothing.
TEST(DecEpkVoice, WritesThatVoiceAloneAsTheBatchDoes)
{
    small_window window(20000);
    scratch_dir disc;
    const bytes image = movie(4, 22050);
    write_bytes(disc.file("E001.EPK"), image);
    const auto size = static_cast<uint32_t>(image.size());
    const outcome all = run_movie(dec_epk, disc, size);
    ASSERT_EQ(all.status, ST_OK);
    ASSERT_GT(all.files.size(), 2u);
    const int count = static_cast<int>(all.files.size());
    for (int voice = 1; voice <= count + 1; ++voice) {
        SCOPED_TRACE("voice " + std::to_string(voice));
        const outcome one =
            run_movie([voice](char* path, char* name,
                              uint32_t listed) { return dec_epk_voice(path, name, listed, voice); },
                      disc, size);
        if (voice > count) {
            EXPECT_EQ(one.status, ST_FAILED);
            EXPECT_EQ(one.console, "NO VOICE\n");
            EXPECT_TRUE(one.files.empty());
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "E001_%02d.WAV", voice);
        EXPECT_EQ(one.status, ST_OK);
        ASSERT_EQ(one.files.size(), 1u);
        EXPECT_TRUE(one.files.begin()->first == name &&
                    one.files.begin()->second == all.files.at(name))
            << one.files.begin()->first;
    }
}

// ---- the PCM batch, a piece at a time ------------------------------------------

bytes swapped(const bytes& in)
{
    bytes out(in.size() / 2 * 2);
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        out[i] = in[i + 1];
        out[i + 1] = in[i];
    }
    return out;
}

// Converts A.PCM of the folder `disc`, listed as `size` bytes, at 22050 Hz
// into the folder `out`; gives its status and what the console showed.
int dec_pcm_into(const scratch_dir& disc, const scratch_dir& out, size_t size, std::string* console)
{
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(out.path());
    std::string root = (disc.path() / "").string();
    char path[BATCH_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s", root.c_str());
    char name[260] = "A.PCM";
    int status = 0;
    *console = console_of(
        [&] { status = dec_pcm(path, name, static_cast<uint32_t>(size), 22050); });
    failure_forget();
    std::filesystem::current_path(here);
    return status;
}

TEST(DecPcmStreamed, PiecesComeOutAsOneSwap)
{
    std::mt19937 rng(7);
    for (size_t size : {size_t{3}, (size_t{1} << 20) - 1, size_t{1} << 20, (size_t{1} << 20) + 1,
                        (size_t{3} << 20) + 5}) {
        SCOPED_TRACE(size);
        scratch_dir disc;
        bytes voice(size);
        for (uint8_t& c : voice) {
            c = static_cast<uint8_t>(rng());
        }
        write_bytes(disc.file("A.PCM"), voice);
        scratch_dir out;
        std::string console;
        const int status = dec_pcm_into(disc, out, size, &console);
        EXPECT_EQ(status, ST_OK);
        EXPECT_EQ(console, "done > A.WAV\n");
        bytes file = read_bytes(out.file("A.WAV"));
        uint8_t header[WAV_HEADER_SIZE];
        wav_header(header, static_cast<uint32_t>(size), 22050, 16, 1);
        bytes want(header, header + WAV_HEADER_SIZE);
        bytes samples = swapped(voice);
        want.insert(want.end(), samples.begin(), samples.end());
        EXPECT_TRUE(file == want);
    }
}

TEST(DecPcmStreamed, AFileCutPartWayWritesNothing)
{
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "named temporary file" : "the system's choice");
        named_temp seam(forced);
        scratch_dir disc;
        const size_t listed = (size_t{2} << 20) + 10;
        write_bytes(disc.file("A.PCM"), bytes(listed - 3, 0x12));
        scratch_dir out;
        const bytes earlier(100, 0x55);
        write_bytes(out.file("A.WAV"), earlier);
        std::string console;
        const int status = dec_pcm_into(disc, out, listed, &console);
        EXPECT_EQ(status, ST_FAILED);
        EXPECT_EQ(console, "Error!  " + sjis("ST_READ_FAIL") + "in fread_chk\n");
        EXPECT_EQ(read_bytes(out.file("A.WAV")), earlier);
        EXPECT_EQ(entries_in(out.path()), 1u) << "a temporary file was left behind";
    }
}

}  // namespace
