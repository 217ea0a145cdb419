// The web directory search: a folder of the picked files, its names matched
// against the wildcard and sorted as Windows lists them, as on POSIX
// (folder_search.cpp hands them out); and the names of an image, which the
// search gives as they are.
#include "platform/os.h"
#include "platform/web/side.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
// The folder's entries as one block from malloc: for each, 'F' or 'D', the
// size in decimal, a tab, the name and a zero byte; a zero byte ends it.
EM_JS(char*, js_list, (const char* path), {
    const tab = String.fromCharCode(9);
    const end = String.fromCharCode(0);
    let text = "";
    for (const e of Module.orum.list(UTF8ToString(path))) {
        text += (e.folder ? "D" : "F") + e.size + tab + e.name + end;
    }
    const len = lengthBytesUTF8(text) + 1;
    const block = _malloc(len);
    stringToUTF8(text, block, len);
    return block;
});
// clang-format on

std::vector<web_entry> web_list(const std::string& path)
{
    std::vector<web_entry> entries;
    char* block = js_list(path.c_str());
    if (!block) {
        return entries;
    }
    for (const char* at = block; *at; at += std::strlen(at) + 1) {
        const char* tab = std::strchr(at, '\t');
        if (!tab) {
            break;
        }
        entries.push_back({tab + 1, std::strtoull(at + 1, nullptr, 10), at[0] == 'D'});
    }
    std::free(block);
    return entries;
}

std::vector<find_entry> os_list_matching(const std::string& folder, const char* wildcard)
{
    std::vector<find_entry> found;
    for (const web_entry& e : web_list(folder)) {
        find_entry entry;
        if (e.name.size() >= sizeof entry.name || !wild_match(wildcard, e.name.c_str())) {
            continue;
        }
        std::memcpy(entry.name, e.name.c_str(), e.name.size() + 1);
        entry.folder = e.folder;
        entry.size = e.folder ? 0 : e.size;
        found.push_back(entry);
    }
    std::sort(found.begin(), found.end(), listed_before);
    return found;
}

bool os_listed_name(const std::string& utf8, std::string* out, std::string* /*why*/)
{
    *out = utf8;
    return true;
}
