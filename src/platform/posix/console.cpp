// POSIX console output: the tool's own Shift_JIS text converted for a
// terminal that shows Japanese in another encoding; data, pipes and files
// get the bytes as they are.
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

// The name of the locale for character types, as the C library looks it
// up: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string ctype_locale_name()
{
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            return value;
        }
    }
    return "";
}

// The encoding of the terminal on standard output, when it is not Shift_JIS;
// "" for a pipe, a file or a Shift_JIS terminal.
std::string screen_codeset()
{
    if (!isatty(STDOUT_FILENO)) {
        return "";
    }
    // The codeset of the locale of LC_ALL, LC_CTYPE or LANG; the tool then
    // goes back to its own locale, so that nothing else changes with it.  A
    // locale that is not installed still names its code set.
    std::string own = std::setlocale(LC_CTYPE, nullptr);
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "")) {
        codeset = nl_langinfo(CODESET);
        // NOLINTNEXTLINE(cert-err33-c): back to the locale in use a moment ago
        std::setlocale(LC_CTYPE, own.c_str());
    } else {
        codeset = named_codeset(ctype_locale_name());
    }
    return screen_encoding(codeset);
}

// The conversion of the tool's own text for the screen, chosen at the first
// output; k_no_conversion when the bytes go out as they are.
class screen_conversion {
public:
    screen_conversion()
    {
        std::string codeset = screen_codeset();
        if (!codeset.empty()) {
            cd_ = iconv_open(codeset.c_str(), "CP932");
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

// Writes `sjis` converted by `cd`.  A byte that code page 932 does not
// know, which the tool's own texts never hold, sends the rest out as it is.
void put_converted(iconv_t cd, const char* sjis)
{
    char* in = const_cast<char*>(sjis);
    size_t in_left = std::strlen(sjis);
    while (in_left > 0) {
        char out[256];
        char* at = out;
        size_t room = sizeof out;
        size_t done = iconv(cd, &in, &in_left, &at, &room);
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fwrite(out, 1, static_cast<size_t>(at - out), stdout);
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
            std::fwrite(in, 1, in_left, stdout);
            return;
        }
    }
}

}  // namespace

void con_text(const char* sjis)
{
    static const screen_conversion screen;
    if (screen.get() == k_no_conversion) {
        // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
        std::fputs(sjis, stdout);
    } else {
        put_converted(screen.get(), sjis);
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

std::string data_utf8(const std::string& bytes)
{
    return bytes;
}

void con_error(const char* utf8)
{
    // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
    std::fputs(utf8, stderr);
    std::fflush(stderr);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
}
