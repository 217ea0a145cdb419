// libFuzzer target: the disc reader on arbitrary images.  The first byte of
// an input picks the sector size of an empty system area (16 sectors of
// 2048, 2352 or 2448 bytes) that is put before the rest, so that the inputs
// start at the volume descriptors and stay small; the image is then probed,
// opened, and every readable file of its root read whole and in odd pieces,
// which must give the same bytes.  The input is also parsed as a CUE sheet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"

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

void read_disc(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    static const uint32_t sector_sizes[] = {2048, 2352, 2448};
    const size_t system_area = size_t{16} * sector_sizes[data[0] % 3];
    const size_t total = system_area + size - 1;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[total]);
    std::memset(bytes.get(), 0, system_area);
    std::memcpy(bytes.get() + system_area, data + 1, size - 1);
    image img{bytes.get(), total};
    const disc_source src{&img, read_image, total};

    disc_layout layout;
    disc_volume vol;
    std::string why;
    if (!disc_probe(src, 0, &layout, &why) || !disc_open(src, layout, &vol, &why)) {
        if (why.empty())
            std::abort();
        return;
    }
    for (const disc_file& f : vol.root) {
        if (f.name.empty() || (f.folder && f.size != 0))
            std::abort();
        const std::vector<uint8_t> whole = read_whole(vol, f);
        if (whole.size() > f.length || (!f.readable && !whole.empty()))
            std::abort();
        check_pieces(vol, f, whole);
    }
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
