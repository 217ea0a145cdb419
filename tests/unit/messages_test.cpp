// The table of the texts for people: every identifier in both languages,
// with the same parameters, the Japanese in Japanese and in code page 932;
// the reasons packed into a `why` and told in either language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "disc/messages.h"
#include "disc_images.h"

namespace {

// Texts that are a command or a name alone, the same in both languages.
const std::set<std::string> k_names_alone = {};

// The numbers of the parameters ({1}, {2}...) that `text` holds.
std::multiset<int> params_of(const std::string& text)
{
    std::multiset<int> out;
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        if (at + 2 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9' &&
            text[at + 2] == '}') {
            out.insert(text[at + 1] - '0');
        }
    }
    return out;
}

// The code points of UTF-8 `text`; false where it is no valid UTF-8.
bool code_points(const std::string& text, std::u32string* out)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (b & 0x3F);
        }
        out->push_back(c);
        i += n;
    }
    return true;
}

// Kana, kanji or the full-width marks of Japanese text.
bool has_japanese(const std::u32string& text)
{
    for (const char32_t c : text) {
        if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
            (c >= 0xFF00 && c <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// `utf8` through code page 932 and back; false where a character has no
// place there.
bool through_cp932(const std::string& utf8, std::string* back)
{
#ifdef _WIN32
    const int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wn), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], wn);
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wn, nullptr, 0,
                                      nullptr, &lossy);
    std::string sjis(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wn, &sjis[0], n, nullptr, &lossy);
    const int bn = MultiByteToWideChar(932, 0, sjis.data(), n, nullptr, 0);
    std::wstring wide_back(static_cast<size_t>(bn), L'\0');
    MultiByteToWideChar(932, 0, sjis.data(), n, &wide_back[0], bn);
    const int un = WideCharToMultiByte(CP_UTF8, 0, wide_back.data(), bn, nullptr, 0, nullptr,
                                       nullptr);
    back->assign(static_cast<size_t>(un), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide_back.data(), bn, &(*back)[0], un, nullptr, nullptr);
    return wn > 0 && !lossy;
#else
    auto convert = [](const std::string& in, const char* to, const char* from, std::string* out) {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
        std::string buf(in.size() * 4 + 4, '\0');
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char* dst = &buf[0];
        size_t room = buf.size();
        const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1);
        iconv_close(cd);
        out->assign(buf.data(), buf.size() - room);
        return ok && left == 0;
    };
    std::string sjis;
    return convert(utf8, "CP932", "UTF-8", &sjis) && convert(sjis, "UTF-8", "CP932", back);
#endif
}

TEST(Messages, EveryIdentifierInBothLanguages)
{
    for (size_t i = 0; i < MSG_COUNT; ++i) {
        const auto id = static_cast<msg>(i);
        const char* name = msg_name(id);
        ASSERT_NE(name, nullptr) << i;
        const std::string en = msg_template(id, msg_lang::en);
        const std::string ja = msg_template(id, msg_lang::ja);
        EXPECT_FALSE(en.empty()) << name;
        EXPECT_FALSE(ja.empty()) << name;
        const std::multiset<int> params = params_of(en);
        EXPECT_EQ(params_of(ja), params) << name;
        int expected = 1;
        for (const int n : std::set<int>(params.begin(), params.end())) {
            EXPECT_EQ(n, expected++) << name << ": the parameters are numbered from 1 in turn";
        }
        std::u32string en_points;
        std::u32string ja_points;
        ASSERT_TRUE(code_points(en, &en_points)) << name;
        ASSERT_TRUE(code_points(ja, &ja_points)) << name;
        // A text of --help is lines, each ended by its line break; it is
        // never packed.
        const bool help = std::string(name).rfind("help_", 0) == 0;
        for (const std::string* text : {&en, &ja}) {
            EXPECT_EQ(help, text->back() == '\n') << name << ": " << *text;
        }
        for (const char32_t c : en_points) {
            EXPECT_TRUE((c >= 0x20 && c < 0x7F) || (help && c == '\n'))
                << name << ": an English line stays ASCII";
        }
        for (const char32_t c : ja_points) {
            EXPECT_TRUE(c >= 0x20u || (help && c == '\n'))
                << name << ": no control byte, which packing uses";
        }
        EXPECT_TRUE(has_japanese(ja_points) || k_names_alone.count(name)) << name << ": " << ja;
        for (const std::string& text : {en, ja}) {
            std::string back;
            EXPECT_TRUE(through_cp932(text, &back)) << name << ": " << text;
            EXPECT_EQ(back, text) << name;
        }
    }
    EXPECT_EQ(msg_name(static_cast<msg>(MSG_COUNT)), nullptr);
    EXPECT_EQ(msg_template(static_cast<msg>(MSG_COUNT), msg_lang::ja), nullptr);
}

TEST(Messages, ParametersAreFilledInAsData)
{
    EXPECT_EQ(msg_text(msg::mds_sector_size, msg_lang::en, {"2336"}),
              "a data track of 2336-byte sectors");
    EXPECT_EQ(msg_text(msg::mds_sector_size, msg_lang::ja, {"2336"}),
              "データトラックのセクタが 2336 バイトで、読み込めません");
    EXPECT_EQ(msg_text(msg::mds_sector_size, msg_lang::en, {"{1}%s"}),
              "a data track of {1}%s-byte sectors");
    EXPECT_EQ(msg_text(msg::mds_sector_size, msg_lang::en), "a data track of {1}-byte sectors");
}

TEST(Messages, APackedReasonIsToldInTheLanguageChosen)
{
    const std::string chd = reason_of(msg::refused_chd, {"\"a {2}.chd\"", "\"a {2}.cue\""});
    const struct {
        std::string carried;
        msg_lang lang;
        std::string told;
    } cases[] = {
        {chd, msg_lang::en,
         "a CHD image; convert it with: chdman extractcd -i \"a {2}.chd\" -o \"a {2}.cue\""},
        {chd, msg_lang::ja,
         "CHD イメージです。次のコマンドで変換してください: chdman extractcd -i \"a {2}.chd\" -o "
         "\"a {2}.cue\""},
        {"game.img: " + reason_of(msg::ccd_damaged), msg_lang::ja,
         "game.img: CloneCD の制御ファイルが壊れています"},
        {reason_of(msg::nrg_damaged) + "; left out", msg_lang::en,
         "a damaged Nero image; left out"},
        {"No such file or directory", msg_lang::ja, "No such file or directory"},
        {reason_of(msg::mds_sector_size, {"23\x1b[2J"}), msg_lang::en,
         "a data track of 23?[2J-byte sectors"},
        {"a " + reason_of(msg::nrg_damaged) + " b " + reason_of(msg::mds_damaged), msg_lang::ja,
         "a Nero イメージが壊れています b Media Descriptor が壊れています"},
        {reason_of(msg::mds_sector_size, {"game.img: " + reason_of(msg::nrg_damaged)}),
         msg_lang::ja,
         "データトラックのセクタが game.img: Nero イメージが壊れています バイトで、読み込めません"},
        {reason_of(msg::mds_sector_size, {"a\x02"
                                          "b\x01"}),
         msg_lang::en, "a data track of a?b?-byte sectors"},
        {reason_of(msg::mds_sector_size, {"\x01"
                                          "5\x1F"
                                          "7\x02"}),
         msg_lang::en, "a data track of a damaged Media Descriptor-byte sectors"},
        {reason_of(msg::mds_sector_size, {"\x01"
                                          "5\x02\x1F"}),
         msg_lang::en,
         "a data track of ?5?"
         "?-byte sectors"},
        {std::string(100, '\x01') + "5" + std::string(100, '\x02'), msg_lang::en, "?"},
        {"x\x01"
         "9999\x02y",
         msg_lang::en, "x?y"},
        {"x\x01"
         "1",
         msg_lang::en, "x?"},
        {"x\x01\x02y", msg_lang::en, "x?y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reason_text(c.carried, c.lang), c.told) << c.told;
    }
}

TEST(Messages, TheLocaleNameDecides)
{
    const struct {
        const char* name;
        msg_lang lang;
    } cases[] = {
        {"ja_JP.UTF-8", msg_lang::ja}, {"ja_JP.eucJP", msg_lang::ja}, {"ja", msg_lang::ja},
        {"C", msg_lang::en},           {"POSIX", msg_lang::en},       {"", msg_lang::en},
        {"en_US.UTF-8", msg_lang::en}, {"de_DE@euro", msg_lang::en},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(msg_lang_of_locale(c.name), c.lang) << c.name;
    }
}

// A reader's reason goes up in the `why` as it goes today, and is told in
// either language at the top.
TEST(Messages, AReaderReasonInJapanese)
{
    using namespace disc_fixture;
    bytes chd(4096, 0);
    const std::string mark = "MComprHD";
    std::copy(mark.begin(), mark.end(), chd.begin());
    memory_files beside;
    disc_volume vol;
    std::string why;
    EXPECT_FALSE(disc_load(beside.named(chd), "rips/Game 1.chd", beside.beside(), &vol, &why));
    EXPECT_EQ(reason_text(why, msg_lang::ja),
              "CHD イメージです。次のコマンドで変換してください: chdman extractcd -i \"rips/Game "
              "1.chd\" -o \"rips/Game 1.cue\"");
}

}  // namespace
