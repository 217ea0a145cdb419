// One voice file named as the disc: its folder becomes the disc, and the
// file is given as the search of that folder finds it, so that a batch
// converts it alone with the name, the size and the reads of any other.
#include <cstring>
#include <string>

#include "disc/messages.h"
#include "platform/os.h"
#include "platform/platform.h"

namespace {

// True when `a` and `b` are the same but for the case of ASCII letters.
bool same_but_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (ascii_upper(static_cast<unsigned char>(*a)) !=
            ascii_upper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// The entry of `name` on drive `letter`: the one of that very spelling, else
// the first that the search gives for it (a system that ignores case).
bool find_named(char letter, const std::string& name, find_entry* entry)
{
    const std::string pattern = std::string{letter, ':', '\\'} + name;
    find_entry found;
    find_search* search = find_first(pattern.c_str(), &found);
    bool any = false;
    for (bool more = search != nullptr; more; more = find_next(search, &found)) {
        if (found.folder || !same_but_case(found.name, name.c_str())) {
            continue;
        }
        if (!any || std::strcmp(found.name, name.c_str()) == 0) {
            *entry = found;
            any = true;
        }
        if (std::strcmp(found.name, name.c_str()) == 0) {
            break;
        }
    }
    find_close(search);
    return any;
}

}  // namespace

voice_pick voice_file_select(const char* disc, char* letter, find_entry* entry, std::string* why)
{
    std::string folder;
    std::string last;
    os_split_path(disc, &folder, &last);
    const bool voice_name = wild_match("*.PCM", last.c_str()) || wild_match("*.EPK", last.c_str());
    if (!voice_name || os_is_folder(disc)) {
        return voice_pick::none;
    }
    uint64_t size = 0;
    os_file* file = os_open_read(disc, &size, why);
    if (!file) {
        return voice_pick::none;  // told as for any disc that cannot be read
    }
    os_close(file);
    std::string name;
    if (!disc_select(folder.c_str(), letter, why) || !os_listed_name(last, &name, why)) {
        return voice_pick::failed;
    }
    if (name.size() >= sizeof entry->name || !find_named(*letter, name, entry)) {
        *why = reason_of(msg::platform_not_found_in_folder);
        return voice_pick::failed;
    }
    return voice_pick::picked;
}
