// The files that a CUE sheet or a rip's descriptor names, found as Windows
// wrote their names: a path is followed from the sheet's folder part by
// part, each part as its bytes or else without regard to ASCII case, and a
// name that is not UTF-8 (Shift_JIS, from a Japanese Windows) is also
// looked for as the UTF-8 name that the files have here.
#include "platform/os.h"
#include "platform/posix/side.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool same_ignoring_ascii_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (ascii_upper(static_cast<unsigned char>(*a)) !=
            ascii_upper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// The entry of `folder` that is `name` but for the case of its ASCII
// letters; "" when there is none.
std::string entry_ignoring_case(const std::string& folder, const std::string& name)
{
    dir_closer d{opendir(folder.c_str())};
    if (!d.dir) {
        return "";
    }
    while (dirent* e = readdir(d.dir)) {
        if (same_ignoring_ascii_case(e->d_name, name.c_str())) {
            return e->d_name;
        }
    }
    return "";
}

// `folder` followed down `parts`; false when a part is not there.
bool follow(const std::string& from, const std::vector<std::string>& parts, std::string* found)
{
    std::string folder = from;
    for (const std::string& part : parts) {
        std::string next = folder + "/" + part;
        if (!exists(next)) {
            const std::string entry = part == ".." ? "" : entry_ignoring_case(folder, part);
            if (entry.empty()) {
                return false;
            }
            next = folder + "/" + entry;
        }
        folder = next;
    }
    *found = folder;
    return true;
}

// `sjis` (CP932) as UTF-8; false when it is not Shift_JIS.
bool from_cp932(const std::string& sjis, std::string* utf8)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string out(sjis.size() * 3 + 4, '\0');  // a half-width kana grows to 3
    char* in = const_cast<char*>(sjis.data());
    size_t in_left = sjis.size();
    char* at = &out[0];
    size_t room = out.size();
    const bool whole = iconv(cd, &in, &in_left, &at, &room) != static_cast<size_t>(-1) &&
                       in_left == 0;
    iconv_close(cd);
    if (!whole) {
        return false;
    }
    out.resize(out.size() - room);
    *utf8 = out;
    return true;
}

}  // namespace

std::string os_file_beside(const std::string& beside, const std::string& name)
{
    size_t slash = beside.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : beside.substr(0, slash);
    std::string utf8;
    if (is_utf8(name) || !from_cp932(name, &utf8)) {
        utf8.clear();
    }
    return beside_followed(folder, name, utf8, follow);
}
