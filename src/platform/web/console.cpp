// The web console: what the tool prints goes to the page as its bytes (the
// page shows the Shift_JIS text in its own way), standard error as UTF-8,
// and standard input (common.cpp) is the answers that the page gave, if any.
#include "platform/platform.h"

#include <emscripten.h>

#include <cstring>
#include <string>

namespace {

// clang-format off
// Hands `n` bytes at `bytes` to the page as output of stream `fd` (1, 2).
EM_JS(void, js_out, (int fd, const char* bytes, int n), {
    Module.orum.out(fd, HEAPU8.slice(bytes, bytes + n));
});
// clang-format on

void out(int fd, const char* text)
{
    js_out(fd, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

void con_text(const char* sjis)
{
    out(1, sjis);
}

void con_data(const char* bytes)
{
    out(1, bytes);
}

void con_flush()
{
    // Every line is with the page already.
}

void con_error_in(const char* utf8, msg_lang /*lang*/)
{
    out(2, utf8);  // the page reads UTF-8 in either language
}

void con_text_in(const char* utf8, msg_lang /*lang*/)
{
    out(1, utf8);
}

void con_never_wait()
{
    // The page never waits for a key.
}

msg_lang os_language()
{
    return msg_language();  // the page's own choice, set through orum_set_language()
}

// The page's language switch: 1 Japanese, 0 English, for the reasons told
// from then on.
extern "C" EMSCRIPTEN_KEEPALIVE void orum_set_language(int japanese)
{
    msg_use(japanese ? msg_lang::ja : msg_lang::en);
}

std::string data_utf8(const std::string& bytes)
{
    return bytes;
}
