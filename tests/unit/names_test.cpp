// Names as sheets and descriptors write them: UTF-8 told from other bytes,
// and a path cut into its parts at '/' and '\', but never inside a
// Shift_JIS character whose second byte is a '\'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"

namespace {

using parts = std::vector<std::string>;

TEST(SheetNames, UtfEightIsToldFromShiftJis)
{
    struct utf8_case {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"game.bin", true},
        {"\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0 1.bin", true},  // ゲーム 1.bin
        {"\x83\x51\x81\x5b\x83\x80 1.bin", false},             // the same in Shift_JIS
        {"\xf0\x9f\x8e\xae", true},                            // four bytes
        {"\xe3\x82", false},                                   // cut short
        {"\xc3", false},
        {"\xc0\xaf", false},  // an overlong '/'
        {"\x80", false},
        {"\xf5\x80\x80\x80", false},
        {"\xe3\x41\x81", false},  // no continuation byte
    };
    for (const utf8_case& c : cases) {
        EXPECT_EQ(is_utf8(c.text), c.utf8) << c.text;
    }
}

TEST(SheetNames, PathsAreCutAtEitherSeparator)
{
    struct parts_case {
        std::string name;
        parts want;
    } cases[] = {
        {"game.bin", {"game.bin"}},
        {"bins/game.bin", {"bins", "game.bin"}},
        {"..\\bins\\game.bin", {"..", "bins", "game.bin"}},
        {"./a//b\\.\\c", {"a", "b", "c"}},
        {"/", {}},
        {"", {}},
        // ソフト\ゲーム.bin in Shift_JIS: the second byte of ソ is 0x5C.
        {"\x83\x5c\x83\x74\x83\x67\\\x83\x51\x81\x5b\x83\x80.bin",
         {"\x83\x5c\x83\x74\x83\x67", "\x83\x51\x81\x5b\x83\x80.bin"}},
        // In UTF-8 every 0x5C is a separator, after any character.
        {"\xe3\x82\xbd\\x", {"\xe3\x82\xbd", "x"}},
    };
    for (const parts_case& c : cases) {
        EXPECT_EQ(name_parts(c.name), c.want) << c.name;
    }
}

TEST(SheetNames, APathWithFoldersIsTriedAsWrittenThenByItsLastPart)
{
    EXPECT_EQ(beside_tries({"..", "bins", "game.bin"}),
              (std::vector<parts>{{"..", "bins", "game.bin"}, {"game.bin"}}));
    EXPECT_EQ(beside_tries({"game.bin"}), (std::vector<parts>{{"game.bin"}}));
    EXPECT_TRUE(beside_tries({}).empty());
}

}  // namespace
