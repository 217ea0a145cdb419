// The POSIX primitives behind a disc named on the command line: the image
// that a CUE sheet names, found beside it whatever the case of its letters,
// and the output folder made with its parents.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "disc/messages.h"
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

TEST(PosixSheetImage, NamedAsWindowsWroteIt)
{
    scratch_dir dir;
    fs::create_directories(dir.path() / "rips" / "sheets");
    fs::create_directories(dir.path() / "Bins");
    write_bytes(dir.file("Bins/Game.bin"), {1});
    write_bytes(dir.file("rips/sheets/here.bin"), {1});
    // ゲーム 1.bin and ソフト.bin, named in UTF-8 here.
    write_bytes(dir.file("rips/sheets/\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0 1.bin"), {1});
    write_bytes(dir.file("rips/sheets/\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.bin"), {1});
    const std::string sheet = (dir.path() / "rips" / "sheets" / "game.cue").string();
    const std::string here = dir.path().string() + "/rips/sheets/";
    struct beside_case {
        const char* named;
        const char* found;  // from the sheet's folder
    } cases[] = {
        {"../../Bins/Game.bin", "../../Bins/Game.bin"},
        {"..\\..\\BINS\\GAME.BIN", "../../Bins/Game.bin"},
        {"elsewhere\\here.bin", "here.bin"},  // not there as written: its last part
        {"../../Bins/here.bin", "here.bin"},
        {"\x83\x51\x81\x5b\x83\x80 1.bin",  // Shift_JIS
         "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0 1.bin"},
        {"\x83\x5c\x83\x74\x83\x67.BIN",  // its 0x5C is no separator
         "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.bin"},
        {"dir\\\x83\x5c\x83\x74\x83\x67.bin", "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.bin"},
        {"../../none/missing.bin", "../../none/missing.bin"},  // as written, for the reason
        {"\x83\x51.bin", "\x83\x51.bin"},
    };
    for (const beside_case& c : cases) {
        EXPECT_EQ(os_file_beside(sheet, c.named), here + c.found) << c.named;
    }
}

TEST(PosixDisc, OnlyAFileOrADriveIsOpened)
{
    scratch_dir dir;
    const std::string pipe = dir.file("game.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    write_bytes(dir.file("file.bin"), {1, 2, 3});
    for (bool disc : {false, true}) {
        uint64_t size = 0;
        std::string why;
        // A pipe is refused at once, never waited on for a writer.
        os_file* f = disc ? os_open_disc(pipe, &size, &why) : os_open_read(pipe, &size, &why);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(reason_text(why, msg_lang::en), "not a file");
        f = disc ? os_open_disc("/dev/null", &size, &why) : os_open_read("/dev/null", &size, &why);
        EXPECT_EQ(f, nullptr);  // a character device
        f = disc ? os_open_disc(dir.file("file.bin"), &size, &why)
                 : os_open_read(dir.file("file.bin"), &size, &why);
        ASSERT_NE(f, nullptr) << why;
        EXPECT_EQ(size, 3u);
        os_close(f);
    }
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
