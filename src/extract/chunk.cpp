#include "extract/chunk.h"

#include <cstring>

#include "util/byteorder.h"

const uint8_t VOICE_SIGNATURE[CHUNK_HEADER_SIZE] = {0x00, 0x00, 0x2B, 0x20, 0x00, 0x00, 0x00, 0x01,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

size_t epk_window_max = size_t{1} << 20;

bool is_voice_signature(const uint8_t* p)
{
    return std::memcmp(p, VOICE_SIGNATURE, CHUNK_HEADER_SIZE) == 0;
}

namespace {

constexpr uint32_t k_marker_body = 0x00000000u;
constexpr uint32_t k_marker_tail = 0xFFFFFFFFu;

enum class chunk_kind { other, head, body, tail };

// What the header at `p` opens, and the length of its payload.
chunk_kind classify(const uint8_t* p, size_t* payload)
{
    if (p[0] != 0 || p[1] != 0 || get_u32be(p + 4) != 1u || get_u32be(p + 12) != 0u) {
        return chunk_kind::other;
    }
    uint32_t marker = get_u32be(p + 8);
    size_t total = get_u16be(p + 2);
    if (marker == k_marker_body) {
        if (total < CHUNK_HEADER_SIZE) {
            return chunk_kind::other;
        }
        size_t n = total - CHUNK_HEADER_SIZE;
        *payload = n;
        if (n == 5144 || n == 5148 || n == 5880) {
            return chunk_kind::body;
        }
        return n == HEAD_PAYLOAD ? chunk_kind::head : chunk_kind::other;
    }
    if (marker == k_marker_tail && total >= CHUNK_HEADER_SIZE + 4) {
        size_t n = total - CHUNK_HEADER_SIZE;
        *payload = n;
        if (n <= TAIL_PAYLOAD_MAX && n % 4 == 0) {
            return chunk_kind::tail;
        }
    }
    return chunk_kind::other;
}

// One walk over the file: the window, moved forward as the positions go.
class walker {
public:
    walker(chunk_source& in, uint64_t size, chunk_window& win, voice_sink& sink)
        : in_(in), end_(size), win_(win), sink_(sink)
    {
    }

    walk_end run();

private:
    // The `n` bytes from `at` (all inside the file) in the window; nullptr
    // when the read failed.
    const uint8_t* at(uint64_t pos, size_t n);
    bool gather(uint64_t src, uint64_t* resume);
    bool pass_on(uint64_t from, size_t n, bool* whole);

    chunk_source& in_;
    uint64_t end_;
    chunk_window& win_;
    voice_sink& sink_;
    uint64_t len_ = 0;
    bool read_failed_ = false;
};

const uint8_t* walker::at(uint64_t pos, size_t n)
{
    const bool ahead = pos >= win_.base && pos - win_.base < win_.filled;
    const size_t skip = ahead ? static_cast<size_t>(pos - win_.base) : 0;
    if (ahead && skip + n <= win_.filled) {
        return win_.buf + skip;
    }
    // Positions only move forward: keep what is held from `pos` on, and
    // fill the rest of the room from the file.
    size_t keep = 0;
    if (ahead) {
        keep = win_.filled - skip;
        std::memmove(win_.buf, win_.buf + skip, keep);
    }
    win_.base = pos;
    win_.filled = keep;
    uint64_t next = pos + keep;
    size_t want = win_.room - keep;
    if (want > end_ - next) {
        want = static_cast<size_t>(end_ - next);
    }
    if (want > 0 && !in_.read(next, win_.buf + keep, want)) {
        read_failed_ = true;
        return nullptr;
    }
    win_.filled += want;
    return win_.buf;
}

// Hands on the `n` payload bytes from `from`, as far as the file goes;
// `*whole` is false when the end of the file cut them short.  False when a
// read failed.
bool walker::pass_on(uint64_t from, size_t n, bool* whole)
{
    uint64_t avail = from < end_ ? end_ - from : 0;
    size_t take = n < avail ? n : static_cast<size_t>(avail);
    *whole = take == n;
    if (take == 0) {
        return true;
    }
    const uint8_t* p = at(from, take);
    if (!p) {
        return false;
    }
    sink_.voice_bytes(p, take);
    len_ += take;
    return true;
}

// Gathers the voice whose head's payload starts at `src`; `*resume` is where
// the search goes on: the head that ended it, the byte after its tail, or the
// end.  False when a read failed.
bool walker::gather(uint64_t src, uint64_t* resume)
{
    *resume = end_;
    len_ = 0;
    bool whole = false;
    if (!pass_on(src, HEAD_PAYLOAD, &whole) || !whole) {
        return !read_failed_;
    }
    uint64_t p = src + HEAD_PAYLOAD;
    while (p < end_) {
        size_t payload = 0;
        chunk_kind kind = chunk_kind::other;
        if (end_ - p >= CHUNK_HEADER_SIZE) {
            const uint8_t* h = at(p, CHUNK_HEADER_SIZE);
            if (!h) {
                return false;
            }
            kind = classify(h, &payload);
        }
        switch (kind) {
        case chunk_kind::body:
            if (!pass_on(p + CHUNK_HEADER_SIZE, payload, &whole) || !whole) {
                return !read_failed_;
            }
            p += CHUNK_HEADER_SIZE + payload;
            break;
        case chunk_kind::head:
            *resume = p;
            return true;
        case chunk_kind::tail:
            if (!pass_on(p + CHUNK_HEADER_SIZE, payload, &whole)) {
                return false;
            }
            if (whole) {
                *resume = p + CHUNK_HEADER_SIZE + payload;
            }
            return true;
        case chunk_kind::other:
            p += 4;
            break;
        }
    }
    return true;
}

walk_end walker::run()
{
    uint64_t pos = EPK_SCAN_START;
    while (pos < end_ && end_ - pos >= CHUNK_HEADER_SIZE) {
        const uint8_t* h = at(pos, CHUNK_HEADER_SIZE);
        if (!h) {
            return walk_end::read_failed;
        }
        if (!is_voice_signature(h)) {
            pos += 4;
            continue;
        }
        sink_.voice_begin();
        uint64_t resume = end_;
        if (!gather(pos + CHUNK_HEADER_SIZE, &resume)) {
            return walk_end::read_failed;
        }
        if (!sink_.voice_end(len_)) {
            return walk_end::stopped;
        }
        pos = resume;
    }
    return walk_end::done;
}

}  // namespace

bool window_start(chunk_source& in, uint64_t size, chunk_window& win)
{
    uint8_t last = 0;
    if (!in.read(0, win.buf, win.room) || (size > win.room && !in.read(size - 1, &last, 1))) {
        return false;
    }
    win.base = 0;
    win.filled = win.room;
    return true;
}

walk_end walk_voices(chunk_source& in, uint64_t size, chunk_window& win, voice_sink& sink)
{
    walker w(in, size, win, sink);
    return w.run();
}
