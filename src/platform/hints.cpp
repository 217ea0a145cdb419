// What a person is told when a search of the disc finds nothing: where a
// drive was looked for, a folder of the root that holds the files, and the
// disc and the paths to type as a person names them.
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/messages.h"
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

std::string disc_shown(char letter)
{
    if (!disc_named().empty()) {
        return shown_name(data_utf8(disc_named()));
    }
    const std::string drive(1, static_cast<char>(ascii_upper(static_cast<unsigned char>(letter))));
    std::string path = os_drive_path(letter);
    return path.size() > 3
               ? reason_of(msg::platform_drive_shown_at, {drive, shown_name(data_utf8(path))})
               : reason_of(msg::platform_drive_shown, {drive});
}

std::string disc_subfolder_path(char letter, const std::string& sub)
{
    if (disc_image()) {
        return "";
    }
    const std::string& named = disc_named();
    return os_joined(named.empty() ? os_drive_path(letter) : named, data_utf8(sub));
}
