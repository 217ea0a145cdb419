#include "util/fread_chk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"
#include "util/status.h"

namespace {

struct read_case {
    const char* what;
    int return_count;
    int32_t count;
    uint32_t offset;
    int result;
    std::vector<uint8_t> bytes;  // what lands in the buffer
};

TEST(FreadChk, ReadsRangesAndCountsShortReads)
{
    scratch_dir dir;
    auto file = dir.file("six.bin");
    write_bytes(file, {1, 2, 3, 4, 5, 6});
    const read_case cases[] = {
        {"whole file", 0, 6, 0, ST_OK, {1, 2, 3, 4, 5, 6}},
        {"less than the file", 0, 4, 0, ST_OK, {1, 2, 3, 4}},
        {"from an offset", 0, 2, 3, ST_OK, {4, 5}},
        {"count of 0", 0, 0, 0, ST_OK, {}},
        {"short read", 0, 8, 0, ST_READ_FAIL, {1, 2, 3, 4, 5, 6}},
        {"short read counted", 1, 8, 0, 6, {1, 2, 3, 4, 5, 6}},
        {"only the low byte of the flag counts", 0x100, 8, 0, ST_READ_FAIL, {1, 2, 3, 4, 5, 6}},
        {"offset at the end", 0, 1, 6, ST_READ_FAIL, {}},
        {"offset past the end", 0, 1, 100, ST_READ_FAIL, {}},
        {"offset past the end, counted", 1, 4, 100, 0, {}},
        {"offset at the end, count 0", 0, 0, 6, ST_OK, {}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> buf(16, 0xEE);
        int result = 0;
        std::string out = console_of([&] {
            result = fread_chk(file.string().c_str(), buf.data(), c.return_count, c.count,
                               c.offset);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, "");
        std::vector<uint8_t> got(buf.begin(), buf.begin() + static_cast<long>(c.bytes.size()));
        EXPECT_EQ(got, c.bytes);
        EXPECT_EQ(buf[c.bytes.size()], 0xEE) << "read past what was there";
    }
}

// A file of a folder may hold more than 4 GiB: a sparse one, read past it.
TEST(FreadChk, ReadsPastFourGibibytes)
{
    scratch_dir dir;
    auto file = dir.file("big.bin");
    write_bytes(file, {1, 2, 3});
    std::error_code ec;
    std::filesystem::resize_file(file, uint64_t{1} << 32, ec);
    if (ec) {
        GTEST_SKIP() << "no sparse file of 4 GiB here: " << ec.message();
    }
    std::ofstream(file, std::ios::binary | std::ios::app).write("\x09\x08\x07", 3);
    uint8_t buf[3] = {};
    EXPECT_EQ(fread_chk(file.string().c_str(), buf, 0, 3, uint64_t{1} << 32), ST_OK);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(FreadChk, RefusesBadArgumentsSilently)
{
    scratch_dir dir;
    auto file = dir.file("f.bin");
    write_bytes(file, {1});
    char buf[4];
    std::string path = file.string();
    std::string out = console_of([&] {
        EXPECT_EQ(fread_chk(nullptr, buf, 0, 1, 0), ST_BAD_ARG);
        EXPECT_EQ(fread_chk(path.c_str(), nullptr, 0, 1, 0), ST_BAD_ARG);
        EXPECT_EQ(fread_chk(path.c_str(), buf, 0, -1, 0), ST_BAD_ARG);
        EXPECT_EQ(fread_chk("no-such-file-anywhere.bin", buf, 0, -1, 0), ST_BAD_ARG);
    });
    EXPECT_EQ(out, "");
}

TEST(FreadChk, ReportsAMissingFileByItsPath)
{
    scratch_dir dir;
    std::string path = dir.file("missing %s.PCM").string();
    char buf[4];
    int result = 0;
    std::string out = console_of([&] { result = fread_chk(path.c_str(), buf, 0, 4, 0); });
    EXPECT_EQ(result, ST_FAILED);
    EXPECT_EQ(out, "Error!  " + sjis("ST_NOT_FOUND") + "> " + path + "\n");
}

}  // namespace
