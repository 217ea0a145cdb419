#include "util/status.h"

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

const std::string k_prefix = "Error!  ";

struct listed_code {
    int code;
    const char* key;   // the text filed in messages.txt
    const char* tail;  // what follows the text: "\n", "> TAG\n" or "in TAG\n"
};

// Every code of the table with its message.
const listed_code k_listed[] = {
    {ST_PATH_LONG, "ST_PATH_LONG", "\n"},
    {ST_NAME_LONG, "ST_NAME_LONG", "\n"},
    {ST_EXT_LONG, "ST_EXT_LONG", "\n"},
    {ST_NO_FILE, "ST_NO_FILE", "\n"},
    {ST_BAD_DRIVE, "ST_BAD_DRIVE", "\n"},
    {ST_NOT_FOUND, "ST_NOT_FOUND", "> TAG\n"},
    {ST_UNSUPPORTED, "ST_UNSUPPORTED", "> TAG\n"},
    {ST_BAD_ARG, "ST_BAD_ARG", "in TAG\n"},
    {ST_NO_MEMORY, "ST_NO_MEMORY", "in TAG\n"},
    {ST_READ_FAIL, "ST_READ_FAIL", "in TAG\n"},
    {ST_WRITE_FAIL, "ST_WRITE_FAIL", "in TAG\n"},
};

TEST(Errormes, EveryListedCodeHasItsMessage)
{
    for (const listed_code& c : k_listed) {
        SCOPED_TRACE(c.key);
        int result = 0;
        std::string out = console_of([&] { result = errormes(c.code, "TAG"); });
        EXPECT_EQ(result, ST_FAILED);
        std::string tail = c.tail;
        EXPECT_EQ(out, k_prefix + sjis(c.key) + tail);
    }
}

struct band_case {
    int code;
    const char* tag;
    int result;
    std::string console;
};

TEST(Errormes, BandsDecideWhatIsPrinted)
{
    const band_case cases[] = {
        {ST_OK, "dec_pcm", 0, ""},
        {ST_FAILED, "dec_pcm", -1, ""},
        {18000, "dec_pcm", 18000, ""},
        {ST_NO_FILE, nullptr, -1, k_prefix + sjis("ST_NO_FILE") + "\n"},
        // A tag given with a code above -200 is not printed.
        {ST_NO_FILE, "dec_pcm", -1, k_prefix + sjis("ST_NO_FILE") + "\n"},
        {-150, "dec_pcm", -1, k_prefix},
        {-2, nullptr, -1, k_prefix},
        {-199, "x_endian", -1, k_prefix},
        {-200, "x_endian", -1, k_prefix + "in x_endian\n"},
        {-700, "x_endian", -1, k_prefix + "in x_endian\n"},
        {ST_NO_MEMORY, "dec_pcm", -1, k_prefix + sjis("ST_NO_MEMORY") + "in dec_pcm\n"},
        {ST_NOT_FOUND, "d:\\A.PCM", -1, k_prefix + sjis("ST_NOT_FOUND") + "> d:\\A.PCM\n"},
        // A missing tag is itself an invalid argument, reported under errormes.
        {ST_READ_FAIL, nullptr, -1, k_prefix + k_prefix + sjis("ST_BAD_ARG") + "in errormes\n"},
        {-700, nullptr, -1, k_prefix + k_prefix + sjis("ST_BAD_ARG") + "in errormes\n"},
    };
    for (const band_case& c : cases) {
        SCOPED_TRACE(c.code);
        int result = 0;
        std::string out = console_of([&] { result = errormes(c.code, c.tag); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.console);
    }
}

TEST(Errormes, TagIsPrintedAsDataNeverAsFormat)
{
    std::string out = console_of([] { errormes(ST_NOT_FOUND, "d:\\%n%s%d.PCM"); });
    EXPECT_EQ(out, k_prefix + sjis("ST_NOT_FOUND") + "> d:\\%n%s%d.PCM\n");
}

TEST(StatusText, UnlistedCodesHaveNone)
{
    for (int code : {0, -1, -2, -106, -200, -203, -502, -603}) {
        EXPECT_EQ(status_text(code), nullptr) << code;
    }
}

}  // namespace
