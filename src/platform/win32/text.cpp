// Text on the Windows side: UTF-8, the ANSI code page and UTF-16 turned into
// one another, and the system's reason for an error in words.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/win32/side.h"

#include <windows.h>

#include <string>

std::wstring to_wide(const std::string& text, UINT code_page)
{
    if (text.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    }
    return out;
}

// `text` in `code_page`; false when a character has no place there.
bool from_wide(const wchar_t* text, UINT code_page, std::string* out)
{
    BOOL lossy = FALSE;
    BOOL* check = code_page == CP_UTF8 ? nullptr : &lossy;
    DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(code_page, flags, text, -1, nullptr, 0, nullptr, check);
    if (n <= 0 || lossy) {
        return false;
    }
    out->assign(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(code_page, flags, text, -1, &(*out)[0], n, nullptr, check) != n) {
        return false;
    }
    out->pop_back();  // the terminating zero
    return true;
}

// The file `name` (ANSI, as the search gave it) of the disc folder.
std::wstring in_disc_folder(const char* name)
{
    return to_wide(disc_folder(), CP_UTF8) + L"\\" + to_wide(name, CP_ACP);
}

// The system's message for the error `code`, without its line end.
namespace {

// The system's message for `code` in the language `lang` (0: the system's
// own choice); false when it has none there.
bool message_in(DWORD code, DWORD lang, std::string* out)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, lang, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    bool ok = n != 0 && from_wide(text, CP_UTF8, out);
    LocalFree(text);
    return ok;
}

}  // namespace

std::string system_reason(DWORD code)
{
    // In the language of the tool's other words where the system has it.
    const WORD lang = msg_language() == msg_lang::ja
                          ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                          : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    std::string out;
    if (!message_in(code, lang, &out) && !message_in(code, 0, &out)) {
        out = "error " + std::to_string(code);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) {
        out.pop_back();
    }
    return out;
}
