// The POSIX drive map: the folder that stands for a DOS drive letter.
//
// The tool speaks in DOS drive paths ("d:\*.PCM", "d:\A.PCM").  Here a drive
// letter is looked up in Wine's drive table first ($WINEPREFIX/dosdevices/d:,
// WINEPREFIX defaulting to ~/.wine), so a disc that Wine shows as D: is D:
// here too, and else at /mnt/d, the usual mount point.  Only the three
// characters of the drive root are mapped: a backslash byte inside a file
// name is part of the name (it is the second byte of some Shift_JIS
// characters) and never becomes a separator.  A disc folder named on the
// command line stands for every drive letter; an image named there is
// searched and read by disc_drive.cpp before these functions are asked.
#include "disc/disc.h"
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/posix/side.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

const char* os_mount_root = "/mnt/";

bool is_dir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Wine's prefix: $WINEPREFIX, else ~/.wine; "" when neither is known.
std::string wine_prefix()
{
    if (const char* wp = std::getenv("WINEPREFIX"); wp && *wp) {
        return wp;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.wine";
    }
    return "";
}

// Where Wine keeps drive `lower` ("" without a prefix), and the mount point.
std::string wine_drive(const std::string& prefix, char lower)
{
    return prefix.empty() ? "" : prefix + "/dosdevices/" + lower + ":";
}

std::string mount_point(char lower)
{
    return std::string(os_mount_root) + lower;
}

}  // namespace

// The folder that stands for drive `letter`, or "" when it has none.
std::string drive_folder(char letter)
{
    if (!disc_folder().empty()) {  // the disc named on the command line
        return disc_folder();
    }
    char lower = static_cast<char>(letter | 0x20);
    std::string prefix = wine_prefix();
    std::string mnt = mount_point(lower);
    // A batch opens every file of the disc through the same drive: the
    // last folder found is kept, for as long as the places it was looked
    // for are the same, and saves a stat per file.
    static std::string last_prefix, last_mnt, last_folder;
    if (prefix == last_prefix && mnt == last_mnt) {
        return last_folder;
    }
    std::string folder;
    if (std::string wine = wine_drive(prefix, lower); !wine.empty() && is_dir(wine)) {
        folder = wine;
    }
    if (folder.empty() && is_dir(mnt)) {
        folder = mnt;
    }
    if (!folder.empty()) {  // a drive without a folder is looked up again
        last_prefix = prefix;
        last_mnt = mnt;
        last_folder = folder;
    }
    return folder;
}

// A DOS drive path turned into a local one; other paths stay as they are.
// Returns false when the drive has no folder.
bool local_path(const char* path, std::string* out)
{
    if (!is_drive_root(path)) {
        *out = path;
        return true;
    }
    std::string folder = drive_folder(path[0]);
    if (folder.empty()) {
        return false;
    }
    *out = folder + "/" + (path + 3);
    return true;
}

std::string os_drive_absent(char letter)
{
    char lower = static_cast<char>(letter | 0x20);
    std::string places = mount_point(lower);
    std::string wine = wine_drive(wine_prefix(), lower);
    const std::string drive(1, static_cast<char>(ascii_upper(lower)));
    if (std::string folder = drive_folder(letter); !folder.empty()) {
        std::string why;
        return os_can_list(folder, &why)
                   ? ""
                   : reason_of(msg::platform_drive_unreadable, {drive, shown_name(folder), why});
    }
    if (wine.empty()) {
        return reason_of(msg::platform_drive_unlinked, {drive, shown_name(places)});
    }
    return reason_of(msg::platform_drive_unlinked_wine,
                     {drive, shown_name(places), shown_name(wine)});
}

std::string os_drive_path(char letter)
{
    return drive_folder(letter);
}

std::string os_joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
