// Test driver for the disc reader: lists the root directory of an image, or
// writes one file of it to standard output, so that scripts can hold the
// reader against real image tools.
//
//     disc_dump IMAGE list         lines "KIND EXTENT SIZE NAME", KIND d
//                                  (folder), - (file) or x (not readable)
//     disc_dump IMAGE cat NAME     the file's bytes
//     disc_dump IMAGE image        the bytes of the image that the volume is
//                                  read from (an ECM file's, unpacked)
//     disc_dump SHEET track        the first data track of a CUE sheet:
//                                  "FILE SECTOR_SIZE DATA_OFFSET START"
//
// IMAGE may be any rip that the tool reads: a sheet or a descriptor has its
// data track read from the file that it names, relative to its folder.
#include "disc/disc.h"
#include "disc/messages.h"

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

int fail(const std::string& what, const std::string& why)
{
    std::fprintf(stderr, "disc_dump: %s: %s\n", what.c_str(),
                 reason_text(why, msg_lang::en).c_str());
    return 1;
}

int read_sheet(const std::string& sheet, cue_track* track)
{
    std::vector<char> text;
    std::string why;
    if (!read_text(sheet, &text))
        return fail(sheet, "cannot read");
    if (!cue_parse(text.data(), text.size(), track, &why))
        return fail(sheet, why);
    return 0;
}

// The files that a rip names beside it, opened from its folder and kept
// open as long as the volume is read.
struct beside_files {
    std::string folder;
    std::vector<file_ptr> open;
};

bool open_beside(void* ctx, const std::string& name, disc_source* out, std::string* why)
{
    auto* files = static_cast<beside_files*>(ctx);
    file_ptr f(std::fopen((files->folder + name).c_str(), "rb"));
    disc_source src{nullptr, read_file, 0};
    if (!f || !file_size(f.get(), &src.size)) {
        *why = "cannot open";
        return false;
    }
    src.ctx = f.get();
    files->open.push_back(std::move(f));
    *out = src;
    return true;
}

// Opens IMAGE, a rip of any kind (a sheet or a descriptor with the image it
// names), as a volume.
int open_volume(const std::string& arg, file_ptr* image, beside_files* files, disc_volume* vol)
{
    const size_t slash = arg.rfind('/');
    files->folder = slash == std::string::npos ? std::string() : arg.substr(0, slash + 1);
    image->reset(std::fopen(arg.c_str(), "rb"));
    disc_source src{nullptr, read_file, 0};
    if (!*image || !file_size(image->get(), &src.size))
        return fail(arg, "cannot open");
    src.ctx = image->get();
    std::string why;
    if (!disc_load(src, arg, disc_beside{files, open_beside}, vol, &why))
        return fail(arg, why);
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

int whole_image(const disc_volume& vol)
{
    std::vector<char> buf(1 << 20 | 333);
    uint64_t at = 0;
    size_t got;
    while ((got = vol.src.read(vol.src.ctx, at, buf.data(), buf.size())) > 0) {
        std::fwrite(buf.data(), 1, got, stdout);
        at += got;
    }
    return at == vol.src.size ? 0 : fail("image", "read short");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: disc_dump IMAGE list | IMAGE cat NAME | IMAGE image | SHEET track\n");
        return 2;
    }
    if (std::strcmp(argv[2], "track") == 0) {
        cue_track t;
        if (const int rc = read_sheet(argv[1], &t))
            return rc;
        std::printf("%s %u %u %llu\n", t.file.c_str(), t.layout.sector_size, t.layout.data_offset,
                    static_cast<unsigned long long>(t.layout.start));
        return 0;
    }
    file_ptr image;
    beside_files files;
    disc_volume vol;
    if (const int rc = open_volume(argv[1], &image, &files, &vol))
        return rc;
    if (std::strcmp(argv[2], "list") == 0) {
        list(vol);
        return 0;
    }
    if (std::strcmp(argv[2], "image") == 0)
        return whole_image(vol);
    if (std::strcmp(argv[2], "cat") == 0 && argc == 4)
        return cat(vol, argv[3]);
    return 2;
}
