// A movie file whose voice has more samples than a WAV file holds, walked
// through the movie batch: too big to build on disk (its chunks would take
// 3 GiB of a sparse file), so a source makes its bytes as they are read.
// The WAV file written takes 4 GiB; its own ctest entry gives it the time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "extract/batch.h"
#include "extract/chunk.h"
#include "extract/epk_batch.h"
#include "extract/failure.h"
#include "support.h"
#include "util/status.h"
#include "util/wav.h"

namespace {

constexpr size_t k_body = 5880;
constexpr uint64_t k_first_body = EPK_SCAN_START + CHUNK_HEADER_SIZE + HEAD_PAYLOAD;

// A movie at 22050 Hz of one voice: a head, `bodies` bodies of 5880 bytes and
// a tail of `tail` bytes, back to back from the scan start.  The head's
// payload byte k is k & 0xFF; every byte of body i's payload is i % 251 + 1,
// of the tail's 0xEE.
class made_movie : public chunk_source {
public:
    made_movie(uint64_t bodies, size_t tail) : bodies_(bodies), tail_(tail) {}

    uint64_t size() const { return start(bodies_ + 1) + CHUNK_HEADER_SIZE + tail_; }

    bool read(uint64_t at, uint8_t* buf, size_t n) override
    {
        EXPECT_LE(at + n, size()) << "a read past the end of the file";
        std::memset(buf, 0, n);
        if (at < 10) {  // the rate, 16-bit big-endian at offset 8
            const uint8_t rate[10] = {0, 0, 0, 0, 0, 0, 0, 0, 22050 >> 8, 22050 & 0xFF};
            std::memcpy(buf, rate + at, std::min<size_t>(n, 10 - at));
        }
        for (uint64_t c = chunk_at(at); c <= bodies_ + 1 && start(c) < at + n; ++c) {
            put_chunk(c, at, buf, n);
        }
        return true;
    }

private:
    // Chunk 0 is the head, 1 to bodies_ the bodies, bodies_ + 1 the tail.
    uint64_t start(uint64_t c) const
    {
        return c == 0 ? EPK_SCAN_START : k_first_body + (c - 1) * (CHUNK_HEADER_SIZE + k_body);
    }
    size_t payload(uint64_t c) const
    {
        return c == 0 ? HEAD_PAYLOAD : c <= bodies_ ? k_body : tail_;
    }
    uint8_t payload_byte(uint64_t c) const
    {
        return c == bodies_ + 1 ? 0xEE : static_cast<uint8_t>((c - 1) % 251 + 1);
    }
    // The first chunk that ends after `at`.
    uint64_t chunk_at(uint64_t at) const
    {
        if (at < k_first_body) {
            return 0;
        }
        return std::min(bodies_ + 1, 1 + (at - k_first_body) / (CHUNK_HEADER_SIZE + k_body));
    }

    // Copies what of chunk `c` lies in the `n` bytes from `at` into `buf`.
    void put_chunk(uint64_t c, uint64_t at, uint8_t* buf, size_t n) const
    {
        const size_t len = CHUNK_HEADER_SIZE + payload(c);
        uint8_t header[CHUNK_HEADER_SIZE];
        std::memcpy(header, VOICE_SIGNATURE, sizeof header);
        header[2] = static_cast<uint8_t>(len >> 8);
        header[3] = static_cast<uint8_t>(len);
        std::memset(header + 8, c == bodies_ + 1 ? 0xFF : 0, 4);  // the marker
        const uint64_t from = std::max(at, start(c));
        const uint64_t to = std::min(at + n, start(c) + len);
        for (uint64_t p = from; p < to; ++p) {
            const uint64_t k = p - start(c);
            if (k < CHUNK_HEADER_SIZE) {
                buf[p - at] = header[k];
            } else if (c == 0) {
                buf[p - at] = static_cast<uint8_t>(k - CHUNK_HEADER_SIZE);
            } else {  // the rest of the chunk is of one byte
                std::memset(buf + (p - at), payload_byte(c), to - p);
                break;
            }
        }
    }

    uint64_t bodies_;
    size_t tail_;
};

uint32_t u32_at(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The `n` bytes of the file `path` from byte `at`.
std::string bytes_at(const std::filesystem::path& path, uint64_t at, size_t n)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    std::string got(n, '\0');
    in.read(&got[0], static_cast<std::streamsize>(n));
    return got;
}

// The voice is longer than 4 GiB, past what a WAV file holds: the movie
// fails with the reason, and its WAV file holds the largest whole number of
// samples, the last of them where the walk found them, with sizes that are
// right.
TEST(HugeVoice, AMovieVoicePastWhatAWavFileHoldsFailsAndKeepsTheMost)
{
    const uint64_t most = wav_data_max(16);
    ASSERT_EQ(most, 4294967258u);
    // A head of 11024, 730435 bodies and a tail of 4.
    made_movie movie(730435, 4);
    ASSERT_EQ(HEAD_PAYLOAD + 730435 * uint64_t{k_body} + 4, 4294968828u);

    scratch_dir out;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(out.path());
    char path[BATCH_PATH_SIZE] = "d:\\";
    char name[260] = "E001.EPK";
    int status = 0;
    const std::string console = console_of(
        [&] { status = dec_epk_read_by(movie, path, name, movie.size()); });
    testing::internal::CaptureStderr();
    failure_tell(name);
    const std::string told = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(here);

    EXPECT_EQ(status, ST_FAILED);
    EXPECT_EQ(console, "Error!  " + sjis("ST_WRITE_FAIL") + "in wav_out\n");
    EXPECT_EQ(told, "orum-voice: E001_01.WAV: 4294968828 bytes of samples, more than a WAV file "
                    "holds (4294967258 bytes at most, 4 GiB less its header); it holds the "
                    "first 4294967258\n");
    const auto wav = out.file("E001_01.WAV");
    ASSERT_EQ(entries_in(out.path()), 1u);
    ASSERT_EQ(std::filesystem::file_size(wav), WAV_HEADER_SIZE + most);
    const std::string header = bytes_at(wav, 0, WAV_HEADER_SIZE);
    const auto* h = reinterpret_cast<const uint8_t*>(header.data());
    EXPECT_EQ(u32_at(h + 0x04), 0xFFFFFFFEu) << "the RIFF size: the file's size less 8";
    EXPECT_EQ(u32_at(h + 0x28), most) << "the data size";
    // The samples swapped: the head's first, where the last body that is
    // written begins, and its last two that fit.
    const auto body_byte = [](uint64_t i) { return static_cast<char>((i - 1) % 251 + 1); };
    EXPECT_EQ(bytes_at(wav, WAV_HEADER_SIZE, 4), std::string("\x01\x00\x03\x02", 4));
    const uint64_t last_body = HEAD_PAYLOAD + 730434 * uint64_t{k_body};
    EXPECT_EQ(bytes_at(wav, WAV_HEADER_SIZE + last_body - 2, 4),
              std::string(2, body_byte(730434)) + std::string(2, body_byte(730435)));
    EXPECT_EQ(bytes_at(wav, WAV_HEADER_SIZE + most - 4, 4), std::string(4, body_byte(730435)));
}

}  // namespace
