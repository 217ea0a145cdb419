// Test driver for the disc reader: lists the root directory of an image, or
// writes one file of it to standard output, so that scripts can hold the
// reader against real image tools.
//
//     disc_dump IMAGE list         lines "KIND EXTENT SIZE NAME", KIND d
//                                  (folder), - (file) or x (not readable)
//     disc_dump IMAGE cat NAME     the file's bytes
//
// IMAGE may be a CUE sheet: its first data track is then read from the file
// that it names, relative to the sheet's folder.
#include "disc/disc.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

size_t read_file(void* ctx, uint64_t at, void* buf, size_t n)
{
    std::FILE* f = static_cast<std::FILE*>(ctx);
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0)
        return 0;
    return std::fread(buf, 1, n, f);
}

bool file_size(std::FILE* f, uint64_t* size)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(f);
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

bool read_text(const std::string& path, std::vector<char>* text)
{
    file_ptr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        text->insert(text->end(), buf, buf + n);
    return true;
}

bool is_cue(const std::string& path)
{
    return path.size() > 4 && (path.compare(path.size() - 4, 4, ".cue") == 0 ||
                               path.compare(path.size() - 4, 4, ".CUE") == 0);
}

int fail(const std::string& what, const std::string& why)
{
    std::fprintf(stderr, "disc_dump: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

// Opens IMAGE (or the data track of a CUE sheet) as a volume.
int open_volume(const std::string& arg, file_ptr* image, disc_volume* vol)
{
    std::string path = arg;
    uint64_t start = 0;
    std::string why;
    if (is_cue(arg)) {
        std::vector<char> text;
        cue_track track;
        if (!read_text(arg, &text))
            return fail(arg, "cannot read");
        if (!cue_parse(text.data(), text.size(), &track, &why))
            return fail(arg, why);
        const size_t slash = arg.rfind('/');
        path = (slash == std::string::npos ? std::string() : arg.substr(0, slash + 1)) + track.file;
        start = track.layout.start;
    }
    image->reset(std::fopen(path.c_str(), "rb"));
    disc_source src{nullptr, read_file, 0};
    if (!*image || !file_size(image->get(), &src.size))
        return fail(path, "cannot open");
    src.ctx = image->get();
    disc_layout layout;
    if (!disc_probe(src, start, &layout, &why) || !disc_open(src, layout, vol, &why))
        return fail(path, why);
    return 0;
}

void list(const disc_volume& vol)
{
    for (const disc_file& f : vol.root) {
        const char kind = f.folder ? 'd' : f.readable ? '-' : 'x';
        std::printf("%c %u %u %s\n", kind, f.extent, f.size, f.name.c_str());
    }
}

int cat(const disc_volume& vol, const std::string& name)
{
    for (const disc_file& f : vol.root) {
        if (f.name != name)
            continue;
        // An odd piece size, so that pieces start inside sectors.
        std::vector<char> buf(1 << 20 | 333);
        uint64_t offset = 0;
        size_t got;
        while ((got = disc_read(vol, f, offset, buf.data(), buf.size())) > 0) {
            std::fwrite(buf.data(), 1, got, stdout);
            offset += got;
        }
        return offset == f.size ? 0 : fail(name, "read short");
    }
    return fail(name, "not in the root directory");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: disc_dump IMAGE list | disc_dump IMAGE cat NAME\n");
        return 2;
    }
    file_ptr image;
    disc_volume vol;
    if (const int rc = open_volume(argv[1], &image, &vol))
        return rc;
    if (std::strcmp(argv[2], "list") == 0) {
        list(vol);
        return 0;
    }
    if (std::strcmp(argv[2], "cat") == 0 && argc == 4)
        return cat(vol, argv[3]);
    return 2;
}
