// What a person is told when a search of the disc finds nothing: where a
// drive was looked for, and a folder of the root that holds the files.
#include <string>
#include <vector>

#include "disc/disc.h"
#include "platform/os.h"
#include "platform/platform.h"

std::string drive_absent(char letter)
{
    if (disc_image() || !disc_folder().empty()) {
        return "";
    }
    return os_drive_absent(letter);
}

namespace {

// The files of the image's folder `folder` that match `wildcard`.
unsigned long count_in_image_folder(const disc_file& folder, const char* wildcard)
{
    std::vector<disc_file> inside;
    std::string why;
    if (!disc_list_folder(*disc_image(), folder, &inside, &why)) {
        return 0;
    }
    unsigned long count = 0;
    for (const disc_file& f : inside) {
        std::string name;
        std::string why;
        if (!f.folder && os_listed_name(f.name, &name, &why) &&
            wild_match(wildcard, name.c_str())) {
            ++count;
        }
    }
    return count;
}

}  // namespace

bool find_below_root(char letter, const char* wildcard, folder_below* out)
{
    if (!disc_image()) {
        return os_find_below_root(letter, wildcard, out);
    }
    for (const listed_file& f : disc_image_listing()) {
        if (!f.file->folder) {
            continue;
        }
        unsigned long count = count_in_image_folder(*f.file, wildcard);
        if (count > 0) {
            *out = folder_below{f.name, count, true};
            return true;
        }
    }
    return false;
}
