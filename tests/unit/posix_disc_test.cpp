// The POSIX primitives behind a disc named on the command line: the image
// that a CUE sheet names, found beside it whatever the case of its letters,
// and the output folder made with its parents.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

TEST(PosixSheetImage, FoundBesideTheSheetWithoutRegardToAsciiCase)
{
    scratch_dir dir;
    write_bytes(dir.file("game.bin"), {1});
    write_bytes(dir.file("Track \xc3\x89.bin"), {1});  // Track É.bin
    write_bytes(dir.file("exact.BIN"), {1});
    write_bytes(dir.file("exact.bin"), {1});
    const std::string sheet = (dir.path() / "GAME.CUE").string();
    const std::string folder = dir.path().string() + "/";
    struct beside_case {
        const char* named;
        const char* found;
    } cases[] = {
        {"game.bin", "game.bin"},
        {"GAME.BIN", "game.bin"},
        {"Game.Bin", "game.bin"},
        {"exact.BIN", "exact.BIN"},  // as written, when it is there
        {"exact.bin", "exact.bin"},
        {"TRACK \xc3\x89.BIN", "Track \xc3\x89.bin"},
        {"TRACK \xc3\xa9.BIN", "TRACK \xc3\xa9.BIN"},  // é is no ASCII letter
        {"missing.bin", "missing.bin"},
        {"gamebin", "gamebin"},
        {"GAME.BI", "GAME.BI"},  // whole names, not the start of one
        {"GAME.BIN2", "GAME.BIN2"},
    };
    for (const beside_case& c : cases) {
        EXPECT_EQ(os_file_beside(sheet, c.named), folder + c.found) << c.named;
    }
    EXPECT_EQ(os_file_beside("GAME.CUE", "GAME.BIN"), "./GAME.BIN");  // no game.bin here
}

// Runs in `dir` for the life of the object and goes back after.
class back_to_cwd {
public:
    back_to_cwd() : was_(fs::current_path()) {}
    ~back_to_cwd() { fs::current_path(was_); }
    back_to_cwd(const back_to_cwd&) = delete;
    back_to_cwd& operator=(const back_to_cwd&) = delete;

private:
    fs::path was_;
};

TEST(PosixOutputFolder, MadeWithItsParentsAndEntered)
{
    scratch_dir dir;
    back_to_cwd keep;
    fs::current_path(dir.path());
    std::string why;
    ASSERT_TRUE(os_enter_folder("a/b//c/", &why)) << why;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.path() / "a" / "b" / "c"));
    ASSERT_TRUE(os_enter_folder((dir.path() / "a" / "x").string(), &why)) << why;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.path() / "a" / "x"));
    ASSERT_TRUE(os_enter_folder(dir.path().string(), &why)) << why;
}

TEST(PosixOutputFolder, AFileInTheWayIsTheReason)
{
    scratch_dir dir;
    back_to_cwd keep;
    fs::current_path(dir.path());
    write_bytes(dir.file("file"), {1});
    for (const char* target : {"file", "file/sub", "file/sub/deeper"}) {
        std::string why;
        EXPECT_FALSE(os_enter_folder(target, &why)) << target;
        EXPECT_EQ(why, "Not a directory") << target;
    }
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.path()));
}

}  // namespace
