// What the POSIX and the Windows side share below the platform interface:
// the drive root test, the wildcard match, and the few file primitives through
// which disc_drive.cpp reads a disc named on the command line.  Only
// src/platform/ and the tests include this.
#ifndef ORUM_PLATFORM_OS_H
#define ORUM_PLATFORM_OS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Seams for the tests.  On POSIX, a drive letter without an entry in Wine's
// drive table is looked for in this folder ("/mnt/", the usual mount point,
// then the letter); and while the flag is set, the replacing write takes a
// named temporary file, as on a file system that refuses O_TMPFILE.  Windows
// always writes through a named temporary file.
extern const char* os_mount_root;
extern bool os_named_temp_forced;

// True when `path` starts with a drive root: a letter, a colon, a backslash.
inline bool is_drive_root(const char* path)
{
    unsigned char letter = static_cast<unsigned char>(path[0]);
    bool alpha = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return alpha && path[1] == ':' && path[2] == '\\';
}

// An ASCII letter as upper case; every other byte as it is.
inline unsigned char ascii_upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}

// "*" matches any run of bytes, "?" exactly one; ASCII letters match
// either case, every other byte only itself.
bool wild_match(const char* pat, const char* name);

// The order in which Windows file systems list names, so that a batch takes
// the files of a disc in the same order on every system: letters as upper
// case (a = A, and before "_"), then byte by byte.
bool listed_before(const find_entry& a, const find_entry& b);

// ---- the system's own search and reads (search.cpp, files.cpp) ------------

// The directory search and the file read of platform.h on the system's
// drives and folders; disc_drive.cpp puts an image in front of them.
struct os_search;
os_search* os_find_first(const char* pattern, find_entry* first);
bool os_find_next(os_search* search, find_entry* next);
void os_find_close(os_search* search);

// The file at `path` (a drive path, or one of the current folder) opened for
// reads (os_close closes it); nullptr, with the reason kept (os_reason), when
// it cannot be.
struct os_file;
os_file* os_open_at(const char* path);
// os_read of a file that os_open_at gave, the reason kept when fewer than
// `n` bytes come: the system's words, else that the file is shorter.
size_t os_read_told(os_file* f, uint64_t at, void* buf, size_t n);

// Keeps `why` as the reason that file_last_reason() gives ("" for none).
void os_reason(const std::string& why);

// The entries of `folder` that match `wildcard`, sorted as Windows lists
// them (listed_before); none when it cannot be read.  POSIX and the page
// (search.cpp), under the search of folder_search.cpp.
std::vector<find_entry> os_list_matching(const std::string& folder, const char* wildcard);

// The folder that stands for drive `letter`: the disc folder named on the
// command line, else (POSIX) the drive's mount point or Wine's drive link;
// "" when none does.  POSIX (drive.cpp) and the page (files.cpp).
std::string drive_folder(char letter);

// The folder of drive `letter`'s root (or of the disc folder) that holds
// files matching `wildcard`, one level down (search.cpp; folder_search.cpp
// on POSIX and the page).
bool os_find_below_root(char letter, const char* wildcard, folder_below* out);

// What drive_absent() tells for a drive of the system (drive.cpp, files.cpp).
std::string os_drive_absent(char letter);

// The root of drive `letter` as a person types it: on POSIX the folder that
// stands for it ("" when none does), on Windows "D:\".
std::string os_drive_path(char letter);

// `folder` and `name` joined by the system's separator.
std::string os_joined(const std::string& folder, const std::string& name);

// The folder named as the disc, made absolute, that every drive path stands
// for; empty when the disc is a drive or an image, or none is named
// (disc_drive.cpp).
const std::string& disc_folder();

// The volume of the image named as the disc, nullptr when there is none;
// and the entries of its root that the search lists, under the names that
// the system's search gives (disc_drive.cpp).
struct disc_volume;
struct disc_file;
const disc_volume* disc_image();
struct listed_file {
    std::string name;
    const disc_file* file;
};
const std::vector<listed_file>& disc_image_listing();

// The folder or the image named as the disc, as it was typed; "" when the
// disc is a drive, or none is named (disc_drive.cpp).
const std::string& disc_named();

// ---- primitives for the disc and the output folder (files, search, args)
// Paths here are UTF-8 as the command line gave them.

struct os_file;  // a file opened read-only

// Opens the file `path` for reading and gives its size; nullptr with the
// reason.  Nothing else is opened: no device, no pipe (a sheet's FILE may
// name anything).
os_file* os_open_read(const std::string& path, uint64_t* size, std::string* why);
// The same for the disc named on the command line, which may also be a
// drive or a loop device (POSIX: a block device, its size asked from the
// device); a drive without a disc gives the system's reason.
os_file* os_open_disc(const std::string& path, uint64_t* size, std::string* why);
// Where the last session of the disc in the drive `f` starts, as the drive
// tells it (a block of 2048 bytes); 0 for a file, a disc of one session, or
// a device that tells nothing (a loop device).
uint32_t os_last_session(os_file* f);
// Up to `n` bytes from byte `at`; fewer at the end or on a read error.
size_t os_read(os_file* f, uint64_t at, void* buf, size_t n);
void os_close(os_file* f);

bool os_is_folder(const std::string& path);

// True when the folder `path` can be searched; false with the reason.
bool os_can_list(const std::string& path, std::string* why);

// `path` made absolute, so that it still holds once the current folder has
// changed; false when it cannot be.
bool os_full_path(const std::string& path, std::string* out);

// The file that a sheet or a descriptor at `beside` names as `name`, as
// Windows wrote it: a path with folders ('/' or '\' between them) is
// followed from the folder that holds `beside`, and else its last part is
// taken beside it; a name not there as its bytes is looked for without
// regard to ASCII case (POSIX; Windows' own file system ignores it), and one
// that is not UTF-8 as Shift_JIS.  The path found, or when there is none
// the path as written from that folder, for the reason to name.
std::string os_file_beside(const std::string& beside, const std::string& name);

// ---- names as sheets write them (common.cpp) -------------------------------

// True when `text` is UTF-8.
bool is_utf8(const std::string& text);

// The parts of a path as a sheet writes it, between '/' and '\' (in a name
// that is not UTF-8, a '\' that is the second byte of a Shift_JIS character
// is none), "." and empty parts left out.
std::vector<std::string> name_parts(const std::string& name);

// The ways to look for the path of `parts` from a sheet's folder, in order:
// as written when it has folders, then its last part alone.
std::vector<std::vector<std::string>> beside_tries(const std::vector<std::string>& parts);

// Walks from `folder` down `parts` as the side finds names (POSIX and the
// page: each part as its bytes, else without regard to ASCII case); false
// when a part is not there.
using beside_follower = bool (*)(const std::string& folder, const std::vector<std::string>& parts,
                                 std::string* found);

// os_file_beside() of the sides that follow a path part by part: each way
// of beside_tries() in turn, spelled as `name` is written and then as
// `utf8` (its Shift_JIS read as UTF-8; "" when it is none); the path found,
// or else the first way as written from `folder`, joined by '/'.
std::string beside_followed(const std::string& folder, const std::string& name,
                            const std::string& utf8, beside_follower follow);

// `path` cut into its folder and its last part, the separators between
// them dropped: "." for a name without a folder (args.cpp).
void os_split_path(const std::string& path, std::string* folder, std::string* last);

// A name of the image's directory (UTF-8) as the system's search gives
// names: unchanged on POSIX, in the ANSI code page on Windows; false, with
// the reason in `why`, when it cannot be written there, or no folder of
// the system could hold it.
bool os_listed_name(const std::string& utf8, std::string* out, std::string* why);

// Tells on standard error that the entry `utf8` of the disc is left out of
// the search, for the reason `why`.
void tell_left_out(const std::string& utf8, const std::string& why);

// Makes `dir` and its missing parents, then makes it the current folder.
bool os_enter_folder(const std::string& dir, std::string* why);

#endif
