// The web directory search: a folder of the picked files, its names matched
// against the wildcard and sorted as Windows lists them, as on POSIX; and
// the names of an image, which the search gives as they are.
#include "platform/os.h"
#include "platform/web/side.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct os_search {
    std::vector<find_entry> found;
    size_t next;
};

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

namespace {

// The entries of `folder` that match `wildcard`, in the order of the search.
std::vector<find_entry> list_matching(const std::string& folder, const char* wildcard)
{
    std::vector<find_entry> found;
    for (const web_entry& e : web_list(folder)) {
        find_entry entry;
        if (e.name.size() >= sizeof entry.name || !wild_match(wildcard, e.name.c_str())) {
            continue;
        }
        std::memcpy(entry.name, e.name.c_str(), e.name.size() + 1);
        entry.folder = e.folder;
        entry.size = e.folder ? 0 : static_cast<uint32_t>(e.size & 0xFFFFFFFFu);
        found.push_back(entry);
    }
    std::sort(found.begin(), found.end(), listed_before);
    return found;
}

}  // namespace

os_search* os_find_first(const char* pattern, find_entry* first)
{
    if (!pattern || !first || !is_drive_root(pattern)) {
        return nullptr;
    }
    const std::string folder = drive_folder(pattern[0]);
    if (folder.empty()) {
        return nullptr;
    }
    std::vector<find_entry> found = list_matching(folder, pattern + 3);
    if (found.empty()) {
        return nullptr;
    }
    *first = found[0];
    return new os_search{std::move(found), 1};
}

bool os_find_below_root(char letter, const char* wildcard, folder_below* out)
{
    const std::string root = drive_folder(letter);
    if (root.empty()) {
        return false;
    }
    for (const find_entry& sub : list_matching(root, "*")) {
        if (!sub.folder) {
            continue;
        }
        unsigned long count = 0;
        for (const find_entry& f : list_matching(root + "/" + sub.name, wildcard)) {
            count += f.folder ? 0 : 1;
        }
        if (count > 0) {
            *out = folder_below{sub.name, count, false};
            return true;
        }
    }
    return false;
}

bool os_find_next(os_search* search, find_entry* next)
{
    if (!search || !next || search->next >= search->found.size()) {
        return false;
    }
    *next = search->found[search->next++];
    return true;
}

void os_find_close(os_search* search)
{
    delete search;
}

bool os_listed_name(const std::string& utf8, std::string* out, std::string* /*why*/)
{
    *out = utf8;
    return true;
}
