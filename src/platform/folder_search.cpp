// The directory search of the sides that read a folder themselves (POSIX,
// the page): the entries of the drive's folder that match the wildcard, in
// the order of Windows, handed out one by one; and the folder one level
// down that holds the voice files.  Each side lists a folder its own way
// (os_list_matching in its search.cpp) and says which folder stands for a
// drive (drive_folder).
#include "platform/os.h"

#include <string>
#include <utility>
#include <vector>

// The names come sorted as Windows file systems list them (listed_before).
struct os_search {
    std::vector<find_entry> found;
    size_t next;
};

os_search* os_find_first(const char* pattern, find_entry* first)
{
    if (!pattern || !first || !is_drive_root(pattern)) {
        return nullptr;
    }
    const std::string folder = drive_folder(pattern[0]);
    if (folder.empty()) {
        return nullptr;
    }
    std::vector<find_entry> found = os_list_matching(folder, pattern + 3);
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
    for (const find_entry& sub : os_list_matching(root, "*")) {
        if (!sub.folder) {
            continue;
        }
        unsigned long count = 0;
        for (const find_entry& f : os_list_matching(root + "/" + sub.name, wildcard)) {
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
