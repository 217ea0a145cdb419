// libFuzzer target: the disc reader on arbitrary rips.  The first byte of
// an input picks the sector size of an empty system area (16 sectors of
// 2048, 2352 or 2448 bytes) that is put before the image, so that the
// inputs start at the volume descriptors and stay small, and the kind of
// file named: the image itself (probed and read as any rip: a plain image,
// a Nero image, a refused kind), or a descriptor (control file, sheet,
// Media Descriptor, table of contents, subchannel file) whose length the
// next two bytes give, followed by the image that every name it asks for
// opens.  The volume found is opened, and every readable file of its root
// read whole and in odd pieces, which must give the same bytes.  Every name
// asked for is also cut into its parts as the platform looks for it.  The input
// is also parsed as a CUE sheet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "platform/os.h"

namespace {

struct image {
    const uint8_t* data;
    size_t size;
};

size_t read_image(void* ctx, uint64_t at, void* buf, size_t n)
{
    const image* img = static_cast<const image*>(ctx);
    if (at >= img->size)
        return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, img->size - at));
    std::memcpy(buf, img->data + at, n);
    return n;
}

std::vector<uint8_t> read_whole(const disc_volume& vol, const disc_file& f)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(65536);
    size_t got;
    while ((got = disc_read(vol, f, out.size(), buf.data(), buf.size())) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(got));
    return out;
}

// The same file in pieces of changing odd sizes, each into a buffer of its
// exact size.
void check_pieces(const disc_volume& vol, const disc_file& f, const std::vector<uint8_t>& whole)
{
    static const size_t sizes[] = {1, 777, 2047, 2049, 5000};
    uint64_t offset = 0;
    for (size_t i = 0;; ++i) {
        const size_t n = sizes[i % (sizeof sizes / sizeof sizes[0])];
        std::unique_ptr<uint8_t[]> buf(new uint8_t[n]);
        const size_t got = disc_read(vol, f, offset, buf.get(), n);
        if (got == 0)
            break;
        if (got > n || offset + got > whole.size() ||
            std::memcmp(buf.get(), whole.data() + offset, got) != 0)
            std::abort();
        offset += got;
    }
    if (offset != whole.size())
        std::abort();
}

// The names of the descriptors that an input may be, picked by its first
// byte.
const char* const k_descriptors[] = {"game.ccd", "game.cue", "game.sub", "game.mds", "game.toc"};

// A name that a descriptor gives, cut as the platform cuts it to find the
// file: its parts hold no separator, are never "." or empty, and rejoin
// into no more bytes than the name had.
void check_name(const std::string& name)
{
    const std::vector<std::string> parts = name_parts(name);
    size_t bytes = 0;
    for (const std::string& part : parts) {
        const bool separated = part.find_first_of("/\\") != std::string::npos;
        if (part.empty() || part == "." || (is_utf8(name) && separated))
            std::abort();
        bytes += part.size();
    }
    if (bytes > name.size() || beside_tries(parts).size() > 2)
        std::abort();
}

bool open_companion(void* ctx, const std::string& name, disc_source* out, std::string* why)
{
    check_name(name);
    if (name.empty()) {
        *why = "no name";
        return false;
    }
    *out = *static_cast<const disc_source*>(ctx);
    return true;
}

void check_volume(const disc_volume& vol)
{
    for (const disc_file& f : vol.root) {
        if (f.name.empty() || (f.folder && f.size != 0))
            std::abort();
        const std::vector<uint8_t> whole = read_whole(vol, f);
        if (whole.size() > f.length || (!f.readable && !whole.empty()))
            std::abort();
        check_pieces(vol, f, whole);
        // A folder of the root is listed as the root is, or refused with a
        // reason; its entries are never a file of the root's size rules.
        std::vector<disc_file> inside;
        std::string why;
        if (!disc_list_folder(vol, f, &inside, &why) && why.empty())
            std::abort();
        for (const disc_file& g : inside)
            if (g.name.empty() || (g.folder && g.size != 0))
                std::abort();
    }
}

void read_disc(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    static const uint32_t sector_sizes[] = {2048, 2352, 2448};
    const size_t system_area = size_t{16} * sector_sizes[data[0] % 3];
    const unsigned kind = data[0] / 3;
    const bool descriptor = kind % 2 == 1 && size >= 3;
    const size_t text_len = descriptor ? std::min<size_t>(data[1] | (data[2] << 8), size - 3) : 0;
    const uint8_t* rest = data + (descriptor ? 3 + text_len : 1);
    const size_t rest_len = size - static_cast<size_t>(rest - data);
    const size_t total = system_area + rest_len;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[total]);
    std::memset(bytes.get(), 0, system_area);
    if (rest_len)
        std::memcpy(bytes.get() + system_area, rest, rest_len);
    image img{bytes.get(), total};
    const disc_source src{&img, read_image, total};

    // The descriptor in a buffer of its own exact size.
    std::unique_ptr<uint8_t[]> text(new uint8_t[text_len ? text_len : 1]);
    if (text_len)
        std::memcpy(text.get(), data + 3, text_len);
    image named{text.get(), text_len};
    const disc_source named_src{&named, read_image, text_len};

    disc_volume vol;
    std::string why;
    const disc_beside beside{const_cast<disc_source*>(&src), open_companion};
    const bool ok = descriptor
                        ? disc_load(named_src, k_descriptors[kind / 2 % 5], beside, &vol, &why)
                        : disc_load(src, "disc.iso", beside, &vol, &why);
    if (!ok) {
        if (why.empty())
            std::abort();
        return;
    }
    check_volume(vol);
}

void parse_sheet(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size)
        std::memcpy(text.get(), data, size);
    cue_track track;
    std::string why;
    if (cue_parse(text.get(), size, &track, &why)) {
        if (track.file.empty() || track.layout.sector_size == 0)
            std::abort();
    } else if (why.empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    read_disc(data, size);
    parse_sheet(data, size);
    return 0;
}
