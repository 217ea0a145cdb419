// What the files of the web side share: the picked files of the page, which
// the worker that runs the tool keeps in a table of paths ("/ORUM_1/A.PCM",
// "/game.cue"), and the folder that stands for a drive.  Paths here are
// absolute and UTF-8, as the page's file names are.  Only
// src/platform/web/ includes this.
#ifndef ORUM_PLATFORM_WEB_SIDE_H
#define ORUM_PLATFORM_WEB_SIDE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the worker's table holds at a path.
enum class web_kind { none, file, folder };

web_kind web_kind_of(const std::string& path);

// The size of the picked file at `path` (0 for anything else).
uint64_t web_size_of(const std::string& path);

// Up to `n` bytes of the picked file at `path` from byte `at`: fewer at its
// end, none when it cannot be read.
size_t web_read(const std::string& path, uint64_t at, void* buf, size_t n);

// One entry of a folder of the table.
struct web_entry {
    std::string name;
    uint64_t size;
    bool folder;
};

// The entries of the folder `path`, in the order the table keeps them.
std::vector<web_entry> web_list(const std::string& path);

// `path` with "." and ".." taken out and its parts joined by '/', from the
// table's root when it is relative.
std::string web_normal(const std::string& path);

// A DOS drive path turned into a path of the table; other paths stay as they
// are.  Returns false when the drive has no folder.
bool local_path(const char* path, std::string* out);

#endif
