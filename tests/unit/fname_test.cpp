#include "util/fname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "util/status.h"

namespace {

struct split_case {
    const char* src;
    const char* dir;
    const char* name;
    const char* ext;
};

TEST(GetFname, SplitsDirectoryBaseNameAndExtension)
{
    const split_case cases[] = {
        {"A:\\FOO.PCM", "A:\\", "FOO", "PCM"},
        {"FOO", "", "FOO", ""},
        {"FOO.", "", "FOO", ""},
        {".BAR", "", "", "BAR"},
        {"DIR.X\\FOO", "DIR.X\\", "FOO", ""},
        {"A:\\D\\E\\F.G.H", "A:\\D\\E\\", "F.G", "H"},
        {"A:FOO.PCM", "", "A:FOO", "PCM"},
        {"A:/D/FOO.PCM", "", "A:/D/FOO", "PCM"},
        {"", "", "", ""},
        // The second byte of ソ (83 5C) is a backslash to the split.
        {"\x83\x5C"
         "A.PCM",
         "\x83\x5C", "A", "PCM"},
        {"X\x95\x5C.PCM", "X\x95\x5C", "", "PCM"},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.src);
        char dir[256] = "junk";
        char name[64] = "junk";
        char ext[16] = "junk";
        ASSERT_EQ(get_fname(c.src, dir, name, ext), ST_OK);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(ext, c.ext);
    }
}

struct limit_case {
    std::string src;
    bool want_dir, want_name, want_ext;
    int status;
};

TEST(GetFname, LimitsInTheirOrder)
{
    const std::string dirs = "D\\";
    const limit_case cases[] = {
        {std::string(255, 'a'), false, false, false, ST_OK},
        {std::string(256, 'a'), false, false, false, ST_PATH_LONG},
        {std::string(255, 'a'), false, true, false, ST_NAME_LONG},
        {std::string(255, 'a'), true, false, true, ST_OK},
        {"A." + std::string(15, 'e'), false, true, true, ST_OK},
        {"A." + std::string(16, 'e'), false, true, true, ST_EXT_LONG},
        {"A." + std::string(16, 'e'), true, true, false, ST_OK},
        {dirs + std::string(63, 'n') + ".X", true, true, true, ST_OK},
        {dirs + std::string(64, 'n') + ".X", true, true, true, ST_NAME_LONG},
        {dirs + std::string(64, 'n') + ".X", true, false, true, ST_OK},
        {std::string(64, 'n') + "." + std::string(16, 'e'), true, true, true, ST_EXT_LONG},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.src);
        char dir[256];
        char name[64];
        char ext[16];
        EXPECT_EQ(get_fname(c.src.c_str(), c.want_dir ? dir : nullptr, c.want_name ? name : nullptr,
                            c.want_ext ? ext : nullptr),
                  c.status);
    }
}

TEST(GetFname, FailuresWriteOnlyWhatPassedBefore)
{
    char dir[256] = "untouched";
    char name[64] = "untouched";
    char ext[16] = "untouched";
    // Both over their limits: the extension check fails first, nothing written.
    std::string both = std::string(64, 'n') + "." + std::string(16, 'e');
    EXPECT_EQ(get_fname(both.c_str(), dir, name, ext), ST_EXT_LONG);
    EXPECT_STREQ(dir, "untouched");
    EXPECT_STREQ(name, "untouched");
    EXPECT_STREQ(ext, "untouched");
    // The base name fails after the extension has been written.
    std::string long_name = std::string(64, 'n') + ".PCM";
    EXPECT_EQ(get_fname(long_name.c_str(), dir, name, ext), ST_NAME_LONG);
    EXPECT_STREQ(dir, "untouched");
    EXPECT_STREQ(name, "untouched");
    EXPECT_STREQ(ext, "PCM");
    // The path limit writes nothing.
    std::string long_path(256, 'p');
    EXPECT_EQ(get_fname(long_path.c_str(), dir, name, ext), ST_PATH_LONG);
    EXPECT_STREQ(ext, "PCM");
    EXPECT_EQ(get_fname(nullptr, dir, name, ext), ST_BAD_ARG);
    EXPECT_STREQ(name, "untouched");
}

TEST(GetFname, CutsTheExtensionInPlace)
{
    char buf[260] = "E001.EPK";
    ASSERT_EQ(get_fname(buf, nullptr, buf, nullptr), ST_OK);
    EXPECT_STREQ(buf, "E001");
    char dir_in_place[260] = "A:\\SUB\\FILE.PCM";
    ASSERT_EQ(get_fname(dir_in_place, dir_in_place, nullptr, nullptr), ST_OK);
    EXPECT_STREQ(dir_in_place, "A:\\SUB\\");
}

#ifndef _WIN32  // names as UTF-8 bytes; Windows gives them in its ANSI code page

TEST(FnameDiscSize, CountsTheNameInShiftJis)
{
    const std::pair<const char*, size_t> cases[] = {
        {"ABCDEFGH.PCM", 12},
        {"\xe3\x83\x9c\xe3\x82\xa4\xe3\x82\xb9.PCM", 10},  // ボイス.PCM
        {"\xef\xbe\x8e\xef\xbe\x9e.PCM", 6},               // ﾎﾞ.PCM, half-width
        {"\xc3\xa9.PCM", 6},                               // é, not ASCII: two
        {"\xf0\x9f\x8e\xb5.PCM", 6},                       // four bytes of UTF-8
        // No UTF-8: the bytes of Shift_JIS themselves (ソAB.PCM), or cut short.
        {"\x83\x5c\x41\x42.PCM", 8},
        {"AB\xe3\x83", 4},
        {"", 0},
    };
    for (const auto& [name, size] : cases) {
        EXPECT_EQ(fname_disc_size(name), size) << name;
    }
}

#endif

}  // namespace
