// What the files of the POSIX side share: the drive map (drive.cpp), the
// closers of a descriptor and of a folder, and the temporary file that a
// stop signal removes (stop.cpp).  Only src/platform/posix/ includes this.
#ifndef ORUM_PLATFORM_POSIX_SIDE_H
#define ORUM_PLATFORM_POSIX_SIDE_H

#include <dirent.h>
#include <unistd.h>

#include <string>

// ---- drive.cpp ---------------------------------------------------------------

// True when `path` is a folder.
bool is_dir(const std::string& path);

// A DOS drive path turned into a local one; other paths stay as they are.
// Returns false when the drive has no folder.
bool local_path(const char* path, std::string* out);

// ---- closers -----------------------------------------------------------------

struct fd_closer {
    int fd;
    ~fd_closer()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

struct dir_closer {
    DIR* dir;
    ~dir_closer()
    {
        if (dir) {
            closedir(dir);
        }
    }
};

// ---- stop.cpp ----------------------------------------------------------------

// A name for a temporary file beside `name`, another on every call.
std::string temp_name(const std::string& name);

// Creates a fresh temporary file beside `name`, marked as the one that a
// stop signal removes; returns its descriptor.
int create_temp(const std::string& name, std::string* temp);

// Links the open file `from` (a /proc/self/fd path) in as `temp`, marked;
// returns what linkat returns.
int link_marked(const std::string& from, const std::string& temp);

// Gives the marked temporary file `temp`, whose bytes are all written and
// closed, the name `target`; on failure removes it.
int rename_marked(const std::string& temp, const std::string& target, bool ok);

// Notes that the folder `path` (absolute) was made for the output of this
// run: when the run ends, by its end or by a stop signal, the folders made
// that it left empty are removed again, the last made first.
void note_made_folder(const std::string& path);

#endif
