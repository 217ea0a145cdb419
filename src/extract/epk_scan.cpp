#include "extract/epk_scan.h"

#include <cstddef>

#include "disc/piece_buffer.h"
#include "extract/chunk.h"
#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/status.h"

namespace {

// The file read through the platform, open for the whole walk, silently;
// the first failure is kept.
class quiet_source : public chunk_source {
public:
    explicit quiet_source(const char* path) : file_(path) {}
    bool read(uint64_t at, uint8_t* buf, size_t n) override
    {
        size_t got = 0;
        if (file_.read_at(at, buf, n, &got) != PLAT_OK) {
            status_ = ST_NOT_FOUND;
            return false;
        }
        if (got != n) {
            status_ = ST_READ_FAIL;
            return false;
        }
        return true;
    }
    int status() const { return status_; }

private:
    in_reading file_;
    int status_ = ST_OK;
};

// Counts the voices and their lengths.
class voice_lengths : public voice_sink {
public:
    explicit voice_lengths(std::vector<uint64_t>* lengths) : lengths_(lengths) {}
    void voice_begin() override {}
    void voice_bytes(const uint8_t*, size_t) override {}
    bool voice_end(uint64_t len) override
    {
        lengths_->push_back(len);
        return true;
    }

private:
    std::vector<uint64_t>* lengths_;
};

}  // namespace

uint64_t epk_voices::total() const
{
    uint64_t sum = 0;
    for (uint64_t len : lengths) {
        sum += len;
    }
    return sum;
}

int epk_scan(const char* path, uint64_t size, epk_voices* out)
{
    *out = epk_voices{};
    const size_t room = epk_window_room(size);
    piece_buffer buf(room);
    if (!buf) {
        return ST_NO_MEMORY;
    }
    quiet_source in(path);
    chunk_window win{buf.data(), room};
    if (!window_start(in, size, win)) {
        return in.status();
    }
    out->rate = size >= EPK_RATE_OFFSET + 2 ? get_u16be(win.buf + EPK_RATE_OFFSET) : 0;
    voice_lengths count(&out->lengths);
    if (walk_voices(in, size, win, count) == walk_end::read_failed) {
        out->lengths.clear();
        return in.status();
    }
    return ST_OK;
}
