// POSIX console output: the tool's own Shift_JIS text converted for a
// terminal that shows Japanese in another encoding; data, pipes and files
// get the bytes as they are.  Standard error's lines in Japanese go out in
// the encoding of the terminal, or of the locale's name into a pipe or a
// file; the language is the locale's for messages.
#include "platform/platform.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const iconv_t k_no_conversion = reinterpret_cast<iconv_t>(-1);

// The code set named by a locale's name ("ja_JP.eucJP", "en_US.UTF-8@euro",
// "ujis"): what follows the dot, or the whole name without one, up to an "@".
std::string named_codeset(const std::string& locale)
{
    std::string name = locale.substr(0, locale.find('@'));
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The encoding that a terminal of `codeset` shows the tool's text in, the
// code set's spelling aside (case, "-", "_"): "" (the Shift_JIS bytes as
// they are) only where it is Shift_JIS; EUC-JP for EUC-JP; UTF-8 for every
// other, the C locale's ASCII and none at all included, as the terminals of
// these days show UTF-8.
std::string screen_encoding(const std::string& codeset)
{
    std::string c;
    for (char ch : codeset) {
        if (ch != '-' && ch != '_') {
            c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    if (c == "sjis" || c == "shiftjis" || c == "pck") {
        return "";
    }
    if (c == "eucjp" || c == "ujis") {
        return "EUC-JP";
    }
    return "UTF-8";
}

// The name of a locale, as the C library looks it up: the first of LC_ALL,
// `category` ("LC_CTYPE", "LC_MESSAGES") and LANG that is set and not empty.
std::string locale_name(const char* category)
{
    for (const char* var : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            return value;
        }
    }
    return "";
}

// The code set of the locale of LC_ALL, LC_CTYPE or LANG, as a terminal
// shows it.  The tool then goes back to its own locale, so that nothing
// else changes with it.  A locale that is not installed still names its
// code set.
std::string terminal_codeset()
{
    std::string own = std::setlocale(LC_CTYPE, nullptr);
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "")) {
        codeset = nl_langinfo(CODESET);
        // NOLINTNEXTLINE(cert-err33-c): back to the locale in use a moment ago
        std::setlocale(LC_CTYPE, own.c_str());
    } else {
        codeset = named_codeset(locale_name("LC_CTYPE"));
    }
    return codeset;
}

// The encoding of the terminal on standard output, when it is not Shift_JIS;
// "" for a pipe, a file or a Shift_JIS terminal.
std::string screen_codeset()
{
    return isatty(STDOUT_FILENO) ? screen_encoding(terminal_codeset()) : "";
}

// The encoding that a reader of the stream `fd` expects of a line in
// Japanese: a terminal's own; into a pipe or a file, the one that the
// locale's name gives, whether or not the locale is installed.
std::string reader_encoding(int fd)
{
    const std::string codeset = isatty(fd) ? terminal_codeset()
                                           : named_codeset(locale_name("LC_CTYPE"));
    const std::string encoding = screen_encoding(codeset);
    return encoding.empty() ? "CP932" : encoding;
}

// A conversion for a stream, chosen at its first output; k_no_conversion
// when the bytes go out as they are.
class screen_conversion {
public:
    screen_conversion(const std::string& to, const char* from)
    {
        if (!to.empty()) {
            cd_ = iconv_open(to.c_str(), from);
        }
    }
    ~screen_conversion()
    {
        if (cd_ != k_no_conversion) {
            iconv_close(cd_);
        }
    }
    screen_conversion(const screen_conversion&) = delete;
    screen_conversion& operator=(const screen_conversion&) = delete;

    iconv_t get() const { return cd_; }

private:
    iconv_t cd_ = k_no_conversion;
};

// Writes `text` converted by `cd` to `to`.  A character that the
// conversion cannot take goes out as '?' where `mark` is set (a line of
// UTF-8 for an encoding that lacks it); else it sends the rest out as it is
// (a byte that code page 932 does not know, which the tool's own texts
// never hold).
void put_converted(iconv_t cd, const char* text, std::FILE* to, bool mark)
{
    char* in = const_cast<char*>(text);
    size_t in_left = std::strlen(text);
    while (in_left > 0) {
        char out[256];
        char* at = out;
        size_t room = sizeof out;
        size_t done = iconv(cd, &in, &in_left, &at, &room);
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fwrite(out, 1, static_cast<size_t>(at - out), to);
        if (done != static_cast<size_t>(-1) || errno == E2BIG) {
            continue;
        }
        if (!mark) {
            // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
            std::fwrite(in, 1, in_left, to);
            return;
        }
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fputc('?', to);
        do {  // past the rest of the UTF-8 character
            ++in;
            --in_left;
        } while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
}

// Writes `utf8`, a line in `lang`, to `to`, a line in Japanese converted
// by `japanese`.
void put_in(const char* utf8, msg_lang lang, const screen_conversion& japanese, std::FILE* to)
{
    if (lang == msg_lang::en || japanese.get() == k_no_conversion) {
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fputs(utf8, to);
    } else {
        put_converted(japanese.get(), utf8, to, true);
    }
}

// The conversion of a line in Japanese for the reader of `fd`.
std::string japanese_target(int fd)
{
    const std::string encoding = reader_encoding(fd);
    return encoding == "UTF-8" ? "" : encoding;
}

}  // namespace

void con_text(const char* sjis)
{
    static const screen_conversion screen(screen_codeset(), "CP932");
    if (screen.get() == k_no_conversion) {
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fputs(sjis, stdout);
    } else {
        put_converted(screen.get(), sjis, stdout, false);
    }
}

void con_data(const char* bytes)
{
    // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
    std::fputs(bytes, stdout);
}

void con_never_wait()
{
    // A terminal never closes with the tool: there is no pause to leave out.
}

void con_flush()
{
    std::fflush(stdout);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
}

msg_lang os_language()
{
    return msg_lang_of_locale(locale_name("LC_MESSAGES"));
}

std::string data_utf8(const std::string& bytes)
{
    return bytes;
}

void con_error_in(const char* utf8, msg_lang lang)
{
    // A line in English goes out as it is, names in UTF-8 among it.
    static const screen_conversion japanese(japanese_target(STDERR_FILENO), "UTF-8");
    put_in(utf8, lang, japanese, stderr);
    std::fflush(stderr);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
}

void con_text_in(const char* utf8, msg_lang lang)
{
    static const screen_conversion japanese(japanese_target(STDOUT_FILENO), "UTF-8");
    put_in(utf8, lang, japanese, stdout);
}
