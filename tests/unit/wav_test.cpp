#include "util/wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/messages.h"
#include "platform/os.h"
#include "support.h"
#include "util/byteorder.h"
#include "util/status.h"

namespace {

uint32_t u32_at(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t u16_at(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

struct header_case {
    uint64_t size;
    uint32_t rate;
    uint16_t bits, channels;
    uint32_t data_size, byte_rate;
    uint16_t block;
};

TEST(WavHeader, FieldsAtTheirOffsets)
{
    const header_case cases[] = {
        {6, 22050, 16, 1, 6, 44100, 2},
        {7, 22050, 16, 1, 6, 44100, 2},
        {1, 18000, 16, 1, 0, 36000, 2},
        // Rounded to whole samples, not to whole blocks of both channels.
        {7, 8000, 16, 2, 6, 32000, 4},
        {7, 8000, 8, 2, 7, 16000, 2},
        {5, 11025, 8, 1, 5, 11025, 1},
        // The byte rate keeps its low 32 bits; the block its low 16.
        {4, 0xFFFFFFFFu, 16, 1, 4, 0xFFFFFFFEu, 2},
        {4, 1, 16, 0xFFFF, 4, 0x1FFFE & 0xFFFF, 0xFFFE},
        // The RIFF size, the data size and 36, is 32 bits: the most that a
        // WAV file holds, and no more for a bigger size.
        {4294967258u, 22050, 16, 1, 4294967258u, 44100, 2},
        {4294967259u, 22050, 16, 1, 4294967258u, 44100, 2},
        {4294967260u, 22050, 16, 1, 4294967258u, 44100, 2},
        {4294967290u, 22050, 16, 1, 4294967258u, 44100, 2},  // its RIFF size wrapped to 30
        {(uint64_t{1} << 32) + 6, 22050, 16, 1, 4294967258u, 44100, 2},
        {uint64_t{4500} << 20, 22050, 16, 1, 4294967258u, 44100, 2},
        {4294967259u, 11025, 8, 1, 4294967259u, 11025, 1},
        {4294967260u, 11025, 8, 1, 4294967259u, 11025, 1},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.size);
        uint8_t h[WAV_HEADER_SIZE];
        wav_header(h, c.size, c.rate, c.bits, c.channels);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF");
        EXPECT_EQ(u32_at(h + 0x04), c.data_size + 36);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 0x08), 8), "WAVEfmt ");
        EXPECT_EQ(u32_at(h + 0x10), 16u);
        EXPECT_EQ(u16_at(h + 0x14), 1u);
        EXPECT_EQ(u16_at(h + 0x16), c.channels);
        EXPECT_EQ(u32_at(h + 0x18), c.rate);
        EXPECT_EQ(u32_at(h + 0x1C), c.byte_rate);
        EXPECT_EQ(u16_at(h + 0x20), c.block);
        EXPECT_EQ(u16_at(h + 0x22), c.bits);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 0x24), 4), "data");
        EXPECT_EQ(u32_at(h + 0x28), c.data_size);
    }
}

TEST(WavSize, AWavFileHoldsUpToFourGibibytesLessItsHeader)
{
    EXPECT_EQ(wav_data_max(16), 4294967258u);
    EXPECT_EQ(wav_data_max(8), 4294967259u);
    const struct {
        uint64_t size;
        uint16_t bits;
        bool holds;
    } cases[] = {
        {0, 16, true},
        {4294967258u, 16, true},
        {4294967259u, 16, true},  // the odd last byte is left out anyway
        {4294967260u, 16, false},
        {(uint64_t{1} << 32) + 6, 16, false},
        {UINT64_MAX, 16, false},
        {4294967259u, 8, true},
        {4294967260u, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes of " + std::to_string(c.bits) + " bits");
        EXPECT_EQ(wav_holds(c.size, c.bits), c.holds);
    }
    const std::string too_long = wav_too_long(4718592001u, 16);
    EXPECT_EQ(reason_text(too_long, msg_lang::en),
              "4718592000 bytes of samples, more than a WAV file holds (4294967258 bytes at "
              "most, 4 GiB less its header); it holds the first 4294967258");
    EXPECT_EQ(reason_text(too_long, msg_lang::ja),
              "サンプルが 4718592000 バイトあり、WAV ファイルに入る大きさ（ヘッダを除いた 4 GiB、"
              "最大 4294967258 バイト）を超えています。最初の 4294967258 バイトだけを書き込みます");
}

TEST(WavOut, WritesHeaderThenWholeSamples)
{
    scratch_dir dir;
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    struct file_case {
        uint32_t size;
        uint16_t bits;
        size_t file_size;
    } cases[] = {{6, 16, 50}, {7, 16, 50}, {1, 16, 44}, {7, 8, 51}};
    for (const file_case& c : cases) {
        std::string name = dir.file("out" + std::to_string(c.size) + "-" + std::to_string(c.bits) +
                                    ".WAV")
                               .string();
        int result = 0;
        std::string out = console_of(
            [&] { result = wav_out(name.c_str(), data, c.size, 22050, c.bits, 1); });
        EXPECT_EQ(result, ST_OK);
        EXPECT_EQ(out, "done > " + name + "\n");
        std::vector<uint8_t> file = read_bytes(name);
        ASSERT_EQ(file.size(), c.file_size) << name;
        uint8_t h[WAV_HEADER_SIZE];
        wav_header(h, c.size, 22050, c.bits, 1);
        EXPECT_TRUE(std::equal(h, h + WAV_HEADER_SIZE, file.begin()));
        EXPECT_TRUE(std::equal(file.begin() + WAV_HEADER_SIZE, file.end(), data));
    }
}

TEST(WavOut, LargeFilesComeOutWhole)
{
    // Big files go out in pieces: sizes around the piece boundaries (a
    // megabyte), with the 44 header bytes shifting every piece.
    scratch_dir dir;
    std::vector<uint8_t> data((3u << 20) + 7);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 131 + (i >> 16));
    }
    for (uint32_t size : {(1u << 20) - 44, (1u << 20) - 43, 1u << 20, (3u << 20) + 6}) {
        SCOPED_TRACE(size);
        std::string name = dir.file("big.WAV").string();
        console_of(
            [&] { EXPECT_EQ(wav_out(name.c_str(), data.data(), size, 22050, 16, 1), ST_OK); });
        std::vector<uint8_t> file = read_bytes(name);
        ASSERT_EQ(file.size(), WAV_HEADER_SIZE + size / 2 * 2);
        EXPECT_EQ(u32_at(file.data() + 0x28), size / 2 * 2);
        EXPECT_TRUE(std::equal(file.begin() + WAV_HEADER_SIZE, file.end(), data.begin()));
    }
}

TEST(WavOut, RefusesBadArgumentsAndCreatesNothing)
{
    scratch_dir dir;
    std::string name = dir.file("bad.WAV").string();
    const uint8_t data[4] = {};
    struct arg_case {
        const char* name;
        const void* data;
        uint32_t size, rate;
        uint16_t bits, channels;
    } cases[] = {
        {name.c_str(), data, 4, 22050, 12, 1},    {name.c_str(), data, 4, 22050, 0, 1},
        {name.c_str(), data, 4, 22050, 24, 1},    {nullptr, data, 4, 22050, 16, 1},
        {name.c_str(), nullptr, 4, 22050, 16, 1}, {name.c_str(), data, 0, 22050, 16, 1},
        {name.c_str(), data, 4, 0, 16, 1},        {name.c_str(), data, 4, 22050, 16, 0},
    };
    for (const arg_case& c : cases) {
        std::string out = console_of([&] {
            EXPECT_EQ(wav_out(c.name, c.data, c.size, c.rate, c.bits, c.channels), ST_BAD_ARG);
        });
        EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}

// Sets the seam that makes the replacing write take a named temporary file,
// as where O_TMPFILE is refused, for the life of the object.
TEST(WavOut, ReplacesAnEarlierFile)
{
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "named temporary file" : "the system's choice");
        named_temp seam(forced);
        scratch_dir dir;
        std::string name = dir.file("A.WAV").string();
        write_bytes(name, std::vector<uint8_t>(1000, 0x55));
        const uint8_t data[2] = {9, 8};
        console_of([&] { EXPECT_EQ(wav_out(name.c_str(), data, 2, 22050, 16, 1), ST_OK); });
        EXPECT_EQ(read_bytes(name).size(), 46u);
        EXPECT_EQ(entries_in(dir.path()), 1u) << "a temporary file was left behind";
    }
}

TEST(WavOut, AFolderInTheWayIsAWriteFailure)
{
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "named temporary file" : "the system's choice");
        named_temp seam(forced);
        scratch_dir dir;
        std::filesystem::create_directory(dir.file("A.WAV"));
        std::string name = dir.file("A.WAV").string();
        const uint8_t data[2] = {9, 8};
        std::string out = console_of(
            [&] { EXPECT_EQ(wav_out(name.c_str(), data, 2, 22050, 16, 1), ST_WRITE_FAIL); });
        EXPECT_EQ(out, "");
        EXPECT_TRUE(std::filesystem::is_directory(name));
        EXPECT_EQ(entries_in(dir.path()), 1u) << "a temporary file was left behind";
    }
}

TEST(WavOut, NameIsPrintedAsData)
{
    scratch_dir dir;
    std::string name = dir.file("%n%s.WAV").string();
    const uint8_t data[2] = {1, 2};
    std::string out = console_of(
        [&] { EXPECT_EQ(wav_out(name.c_str(), data, 2, 22050, 16, 1), ST_OK); });
    EXPECT_EQ(out, "done > " + name + "\n");
}

}  // namespace
