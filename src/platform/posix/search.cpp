// The POSIX directory search: a drive's folder read, its names matched
// against the wildcard and sorted as Windows lists them (folder_search.cpp
// hands them out); and the names of an image, which the search gives as
// they are.
#include "platform/os.h"
#include "platform/posix/side.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
        out->size = static_cast<uint64_t>(st.st_size);
    }
    std::memcpy(out->name, name, len + 1);
    return true;
}

}  // namespace

std::vector<find_entry> os_list_matching(const std::string& folder, const char* wildcard)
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

bool os_listed_name(const std::string& utf8, std::string* out, std::string* /*why*/)
{
    *out = utf8;
    return true;
}
