#include "extract/epk_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "extract/batch.h"
#include "extract/chunk.h"
#include "support.h"
#include "util/status.h"

namespace {

// A movie image of `size` bytes: the rate at offset 8, and a voice (head
// and a tail of 4) at the scan start when `with_voice` is set.
std::vector<uint8_t> movie(size_t size, uint16_t rate, bool with_voice)
{
    std::vector<uint8_t> image(size, 0x80);
    if (size >= 10) {
        image[8] = static_cast<uint8_t>(rate >> 8);
        image[9] = static_cast<uint8_t>(rate);
    }
    if (with_voice) {
        std::memcpy(&image[EPK_SCAN_START], VOICE_SIGNATURE, CHUNK_HEADER_SIZE);
    }
    return image;
}

struct failure_case {
    const char* what;
    std::string name;
    bool on_disc;  // the file exists
    std::vector<uint8_t> image;
    uint32_t listed;  // the size that the search gave
    int status;
    std::string console;  // the full path and a newline follow
                          // where it ends in "> "
    std::string name_after;
};

// The failures of one movie file, each reported once, with the file's name
// as the result line will show it.
TEST(DecEpk, FailuresAndTheNameTheyLeave)
{
    const std::string long_base(70, 'L');
    const failure_case cases[] = {
        {"no file to open",
         "E001.EPK",
         false,
         {},
         100,
         ST_FAILED,
         "Error!  " + sjis("ST_NOT_FOUND") + "> ",
         "E001.EPK"},
        {"shorter than listed", "E001.EPK", true, movie(20000, 22050, true), 20001, ST_FAILED,
         "Error!  " + sjis("ST_READ_FAIL") + "in fread_chk\n", "E001.EPK"},
        {"listed as empty", "E001.EPK", true, movie(20000, 22050, true), 0, ST_NO_MEMORY, "",
         "E001.EPK"},
        {"no voice signature", "E001.EPK", true, movie(30000, 22050, false), 30000, ST_FAILED,
         "NO VOICE\n", "E001"},
        {"one byte short of the rate field", "E001.EPK", true, movie(9, 0, false), 9, ST_FAILED,
         "NO VOICE\n", "E001"},
        {"rate field of zero", "E002.EPK", true, movie(30000, 0, true), 30000, ST_FAILED,
         "Error!  " + sjis("ST_BAD_ARG") + "in wav_out\n", "E002"},
        {"a base name that get_fname refuses stays whole", long_base + ".EPK", true,
         movie(11040, 22050, false), 11040, ST_FAILED, "NO VOICE\n", long_base + ".EPK"},
        {"a name without extension", "E001", true, movie(100, 22050, false), 100, ST_FAILED,
         "NO VOICE\n", "E001"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir disc;
        if (c.on_disc) {
            write_bytes(disc.file(c.name), c.image);
        }
        const std::string root = (disc.path() / "").string();
        ASSERT_LT(root.size() + c.name.size(), BATCH_PATH_SIZE);
        char path[BATCH_PATH_SIZE];
        std::memcpy(path, root.c_str(), root.size() + 1);
        char name[260];
        std::memcpy(name, c.name.c_str(), c.name.size() + 1);

        int status = 0;
        std::string out = console_of([&] { status = dec_epk(path, name, c.listed); });
        std::string want = c.console;
        if (want.size() >= 2 && want.compare(want.size() - 2, 2, "> ") == 0) {
            want += root + c.name + "\n";
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, want);
        EXPECT_EQ(std::string(name), c.name_after);
        // The name is appended to the root only once the buffer is had.
        EXPECT_EQ(std::string(path), c.status == ST_NO_MEMORY ? root : root + c.name);
    }
}

}  // namespace
