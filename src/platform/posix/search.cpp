// The POSIX directory search: a drive's folder read, its names matched
// against the wildcard and sorted as Windows lists them; and the names of an
// image, which the search gives as they are.
#include "platform/os.h"
#include "platform/posix/side.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The names come sorted as Windows file systems list them (listed_before).
struct os_search {
    std::vector<find_entry> found;
    size_t next;
};

namespace {

// The entry of `name` in `folder`, when it matches `wildcard`.
bool match_entry(const std::string& folder, const char* name, const char* wildcard, find_entry* out)
{
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    size_t len = std::strlen(name);
    if (len >= sizeof out->name || !wild_match(wildcard, name)) {
        return false;
    }
    std::string full = folder + "/" + name;
    struct stat st;
    out->size = 0;
    out->folder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!out->folder) {
        out->size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
    }
    std::memcpy(out->name, name, len + 1);
    return true;
}

}  // namespace

namespace {

// The entries of `folder` that match `wildcard`, in the order of the search;
// none when it cannot be read.
std::vector<find_entry> list_matching(const std::string& folder, const char* wildcard)
{
    std::vector<find_entry> found;
    dir_closer d{opendir(folder.c_str())};
    if (!d.dir) {
        return found;
    }
    find_entry entry;
    while (dirent* e = readdir(d.dir)) {
        if (match_entry(folder, e->d_name, wildcard, &entry)) {
            found.push_back(entry);
        }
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
    std::string folder = drive_folder(pattern[0]);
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
    std::string root = drive_folder(letter);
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
