// The files that a CUE sheet or a rip's descriptor names, found among the
// picked files as Windows wrote their names: a path is followed from the
// sheet's folder part by part, each part as its bytes or else without regard
// to ASCII case, and a name that is not UTF-8 (Shift_JIS, from a Japanese
// Windows) is also looked for as the UTF-8 name that the page gives it.
#include "platform/os.h"
#include "platform/web/side.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// clang-format off
// `n` bytes of Shift_JIS (code page 932) as UTF-8 from malloc, or null when
// they are not Shift_JIS.
EM_JS(char*, js_from_cp932, (const char* bytes, int n), {
    let text;
    try {
        text = new TextDecoder("shift_jis", {fatal: true}).decode(HEAPU8.slice(bytes, bytes + n));
    } catch (e) {
        return 0;
    }
    const len = lengthBytesUTF8(text) + 1;
    const block = _malloc(len);
    stringToUTF8(text, block, len);
    return block;
});
// clang-format on

bool from_cp932(const std::string& sjis, std::string* utf8)
{
    char* block = js_from_cp932(sjis.data(), static_cast<int>(sjis.size()));
    if (!block) {
        return false;
    }
    *utf8 = block;
    std::free(block);
    return true;
}

bool same_ignoring_ascii_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(static_cast<unsigned char>(a[i])) !=
            ascii_upper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The entry of `folder` that is `name` but for the case of its ASCII
// letters; "" when there is none.
std::string entry_ignoring_case(const std::string& folder, const std::string& name)
{
    for (const web_entry& e : web_list(folder)) {
        if (same_ignoring_ascii_case(e.name, name)) {
            return e.name;
        }
    }
    return "";
}

// `folder` followed down `parts`; false when a part is not there.
bool follow(const std::string& from, const std::vector<std::string>& parts, std::string* found)
{
    std::string folder = from;
    for (const std::string& part : parts) {
        std::string next = web_normal(folder + "/" + part);
        if (web_kind_of(next) == web_kind::none) {
            const std::string entry = part == ".." ? "" : entry_ignoring_case(folder, part);
            if (entry.empty()) {
                return false;
            }
            next = web_normal(folder + "/" + entry);
        }
        folder = next;
    }
    *found = folder;
    return true;
}

}  // namespace

std::string os_file_beside(const std::string& beside, const std::string& name)
{
    const std::string sheet = web_normal(beside);
    std::string utf8;
    if (is_utf8(name) || !from_cp932(name, &utf8)) {
        utf8.clear();
    }
    return beside_followed(sheet.substr(0, sheet.rfind('/')), name, utf8, follow);
}
