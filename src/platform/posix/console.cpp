// POSIX console output: the tool's own Shift_JIS text converted for a
// terminal that shows Japanese in another encoding; data, pipes and files
// get the bytes as they are.
#include "platform/platform.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's own value for no conversion
const iconv_t k_no_conversion = reinterpret_cast<iconv_t>(-1);

// The encoding of the terminal on standard output, when it shows Japanese
// in another one than Shift_JIS; "" for a pipe, a file, the C locale, a
// Shift_JIS terminal or one that shows no Japanese at all.
std::string screen_codeset()
{
    if (!isatty(STDOUT_FILENO)) {
        return "";
    }
    // The codeset of the locale of LC_ALL, LC_CTYPE or LANG; the tool then
    // goes back to its own locale, so that nothing else changes with it.
    std::string own = std::setlocale(LC_CTYPE, nullptr);
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "")) {
        codeset = nl_langinfo(CODESET);
        // NOLINTNEXTLINE(cert-err33-c): back to the locale in use a moment ago
        std::setlocale(LC_CTYPE, own.c_str());
    }
    return codeset == "UTF-8" || codeset == "EUC-JP" ? codeset : "";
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

void con_flush()
{
    std::fflush(stdout);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
}

void con_error(const char* utf8)
{
    // NOLINTNEXTLINE(cert-err33-c): a console that takes nothing has nobody to tell
    std::fputs(utf8, stderr);
    std::fflush(stderr);  // NOLINT(cert-err33-c): a console that takes nothing has nobody to tell
}
