#include "extract/chunk.h"

#include <gtest/gtest.h>

#include "whole_epk.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t k_body = 0x00000000u;
constexpr uint32_t k_tail = 0xFFFFFFFFu;

// Where the first head lies: after the movie's leading data, as on the disc.
constexpr size_t k_head_at = 11024;

// Builds a movie image piece by piece and keeps track of what the gatherer
// should collect from it and where the search should resume.
class image_builder {
public:
    image_builder() { data(k_head_at, false); }

    // A 16-byte chunk header, numbers big-endian.
    void header(size_t total, uint32_t marker = k_body, uint16_t lead = 0, uint32_t constant = 1,
                uint32_t trail = 0)
    {
        put16(lead);
        put16(static_cast<uint16_t>(total));
        put32(constant);
        put32(marker);
        put32(trail);
    }

    // `n` bytes of movie data or payload, every byte distinct from its
    // neighbours and with its high bit set, so that no header is ever seen
    // in it.  `gathered` says whether the voice should hold them.
    void data(size_t n, bool gathered)
    {
        if (gathered) {
            gathered_.emplace_back(bytes_.size(), n);
        }
        for (size_t i = 0; i < n; ++i) {
            seed_ = seed_ * 1103515245u + 12345u;
            bytes_.push_back(static_cast<uint8_t>(0x80u | ((seed_ >> 16) & 0x7Fu)));
        }
    }

    // A whole chunk: the header and `total` - 16 payload bytes.
    void chunk(size_t total, uint32_t marker, bool gathered)
    {
        header(total, marker);
        data(total - CHUNK_HEADER_SIZE, gathered);
    }

    // The head of the voice under test.
    void head() { chunk(CHUNK_HEADER_SIZE + HEAD_PAYLOAD, k_body, true); }

    // The search should resume here; where this is never said, at the end.
    void resume_here() { resume_ = bytes_.size(); }

    // The image ends `n` bytes before what has been built.
    void cut(size_t n) { cut_ = n; }

    size_t end() const { return bytes_.size() - cut_; }
    size_t resume() const { return resume_ ? resume_ : end(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // The gathered payloads in order, as far as they lie inside the image.
    std::vector<uint8_t> voice() const
    {
        std::vector<uint8_t> out;
        for (const auto& [at, n] : gathered_) {
            size_t stop = at + n < end() ? at + n : end();
            if (at < stop) {
                out.insert(out.end(), bytes_.begin() + static_cast<long>(at),
                           bytes_.begin() + static_cast<long>(stop));
            }
        }
        return out;
    }

private:
    void put16(uint16_t v)
    {
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
        bytes_.push_back(static_cast<uint8_t>(v));
    }
    void put32(uint32_t v)
    {
        put16(static_cast<uint16_t>(v >> 16));
        put16(static_cast<uint16_t>(v));
    }

    std::vector<uint8_t> bytes_;
    std::vector<std::pair<size_t, size_t>> gathered_;
    size_t resume_ = 0;
    size_t cut_ = 0;
    uint32_t seed_ = 7;
};

struct gather_case {
    const char* what;
    std::function<void(image_builder&)> build;  // after the leading data
    uint32_t len;
};

const gather_case k_cases[] = {
    {"bodies of 5160, 5164 and 5896 between filler, closed by a tail of 36",
     [](image_builder& b) {
         b.head();
         b.chunk(5160, k_body, true);
         b.data(8, false);
         b.chunk(5164, k_body, true);
         b.data(12, false);
         b.chunk(5896, k_body, true);
         b.data(4, false);
         b.chunk(36, k_tail, true);
         b.resume_here();
         b.data(40, false);
     },
     11024 + 5144 + 5148 + 5880 + 20},
    {"no tail: the next head ends the voice and is where the search resumes",
     [](image_builder& b) {
         b.head();
         b.chunk(5160, k_body, true);
         b.data(16, false);
         b.resume_here();
         b.chunk(11040, k_body, false);
         b.chunk(20, k_tail, false);
     },
     11024 + 5144},
    {"a body form of 5168 is skipped and a chunk inside it is taken",
     [](image_builder& b) {
         b.head();
         b.header(5168);
         b.data(8, false);
         b.chunk(5160, k_body, true);
         b.chunk(20, k_tail, true);
         b.resume_here();
     },
     11024 + 5144 + 4},
    {"tail forms of 16, 22 and 5900 are skipped; one of 20 closes",
     [](image_builder& b) {
         b.head();
         b.chunk(16, k_tail, false);
         b.chunk(22, k_tail, false);
         b.data(2, false);
         b.chunk(5900, k_tail, false);
         b.chunk(20, k_tail, true);
         b.resume_here();
         b.chunk(5160, k_body, false);
     },
     11024 + 4},
    {"a tail of 5896 closes",
     [](image_builder& b) {
         b.head();
         b.chunk(5896, k_tail, true);
         b.resume_here();
         b.chunk(36, k_tail, false);
     },
     11024 + 5880},
    {"a tail form of 5160 closes",
     [](image_builder& b) {
         b.head();
         b.chunk(5160, k_tail, true);
         b.resume_here();
         b.chunk(5160, k_body, false);
     },
     11024 + 5144},
    {"a tail form of 5164 closes",
     [](image_builder& b) {
         b.head();
         b.chunk(5164, k_body, true);
         b.chunk(5164, k_tail, true);
         b.resume_here();
     },
     11024 + 5148 + 5148},
    {"a body with a non-zero lead is not a chunk",
     [](image_builder& b) {
         b.head();
         b.header(5160, k_body, 0x0001);
         b.data(5144, false);
         b.chunk(20, k_tail, true);
         b.resume_here();
     },
     11024 + 4},
    {"a body with a non-zero trail is not a chunk",
     [](image_builder& b) {
         b.head();
         b.header(5896, k_body, 0, 1, 0x00000100u);
         b.data(5880, false);
         b.chunk(5160, k_body, true);
         b.chunk(20, k_tail, true);
         b.resume_here();
     },
     11024 + 5144 + 4},
    {"a tail with a non-zero lead or trail or another constant is not a chunk",
     [](image_builder& b) {
         b.head();
         b.header(20, k_tail, 0x8000);
         b.data(4, false);
         b.header(20, k_tail, 0, 1, 1);
         b.data(4, false);
         b.header(20, k_tail, 0, 2);
         b.data(4, false);
         b.chunk(24, k_tail, true);
         b.resume_here();
     },
     11024 + 8},
    {"a head form with a non-zero trail is no head: the scan goes on inside it",
     [](image_builder& b) {
         b.head();
         b.header(11040, k_body, 0, 1, 0xFF000000u);
         b.data(12, false);
         b.chunk(5896, k_body, true);
         b.data(11024 - 12 - 5896, false);
         b.chunk(5164, k_body, true);
         b.chunk(20, k_tail, true);
         b.resume_here();
     },
     11024 + 5880 + 5148 + 4},
    {"filler off the 4-byte grid hides the chunks until the grid is back",
     [](image_builder& b) {
         b.head();
         b.data(6, false);
         b.chunk(5160, k_body, false);
         b.chunk(11040, k_body, false);
         b.chunk(20, k_tail, false);
         b.data(2, false);
         b.chunk(28, k_tail, true);
         b.resume_here();
     },
     11024 + 12},
    {"off the grid to the end: only the head",
     [](image_builder& b) {
         b.head();
         b.data(1, false);
         b.chunk(5160, k_body, false);
         b.chunk(20, k_tail, false);
     },
     11024},
    {"no tail and no further head: everything up to the end",
     [](image_builder& b) {
         b.head();
         b.chunk(5160, k_body, true);
         b.data(100, false);
         b.chunk(5880 + 16, k_body, true);
         b.data(30, false);
     },
     11024 + 5144 + 5880},
    {"the head alone fills the image", [](image_builder& b) { b.head(); }, 11024},
    {"a header cut by the end of the image is not looked at",
     [](image_builder& b) {
         b.head();
         b.chunk(20, k_tail, false);
         b.cut(20 - 15);
     },
     11024},
    {"a header that ends exactly at the end of the image is looked at",
     [](image_builder& b) {
         b.head();
         b.chunk(5160, k_body, true);
         b.resume_here();
         b.header(CHUNK_HEADER_SIZE + HEAD_PAYLOAD);
     },
     11024 + 5144},
    {"a head whose payload reaches past the end: 100 bytes",
     [](image_builder& b) {
         b.head();
         b.chunk(20, k_tail, false);
         b.cut(11024 - 100 + 20);
     },
     100},
    {"a head whose payload is wholly past the end",
     [](image_builder& b) {
         b.head();
         b.cut(11024);
     },
     0},
    {"a body whose payload reaches past the end",
     [](image_builder& b) {
         b.head();
         b.chunk(5160, k_body, true);
         b.chunk(5896, k_body, true);
         b.chunk(20, k_tail, false);
         b.cut(20 + 5880 - 1001);
     },
     11024 + 5144 + 1001},
    {"a tail whose payload reaches past the end",
     [](image_builder& b) {
         b.head();
         b.chunk(5880 + 16, k_tail, true);
         b.chunk(5160, k_body, false);
         b.cut(5160 + 5877);
     },
     11024 + 3},
};

struct gathered {
    uint32_t len;
    size_t resume;
    std::vector<uint8_t> voice;
};

// Runs get_voice on the first `end` bytes of `image`, held in a buffer of
// `room` bytes (`room` >= `end`, the bytes past `end` being the rest of the
// built image).
gathered gather(const std::vector<uint8_t>& image, size_t end, size_t room)
{
    std::unique_ptr<uint8_t[]> buf(new uint8_t[room]);
    std::memcpy(buf.get(), image.data(), room);
    gathered g{0xDEADBEEFu, 0, {}};
    g.resume = get_voice(buf.get(), end, k_head_at + CHUNK_HEADER_SIZE, &g.len);
    size_t n = g.len <= end ? g.len : end;
    g.voice.assign(buf.get(), buf.get() + n);
    return g;
}

// The image's bytes, read by the walk.
class image_source : public chunk_source {
public:
    explicit image_source(const std::vector<uint8_t>& image) : image_(image) {}
    bool read(uint64_t at, uint8_t* buf, size_t n) override
    {
        EXPECT_LE(at + n, image_.size()) << "a read past the end of the file";
        std::memcpy(buf, image_.data() + at, n);
        return true;
    }

private:
    const std::vector<uint8_t>& image_;
};

// Keeps the first voice that the walk hands on, and the length of each.
class first_voice : public voice_sink {
public:
    void voice_begin() override { ++voices; }
    void voice_bytes(const uint8_t* bytes, size_t n) override
    {
        if (voices == 1) {
            voice.insert(voice.end(), bytes, bytes + n);
        }
    }
    bool voice_end(uint64_t n) override
    {
        if (voices == 1) {
            len = n;
        }
        lengths.push_back(n);
        return true;
    }
    int voices = 0;
    uint64_t len = 0xDEADBEEFu;
    std::vector<uint8_t> voice;
    std::vector<uint32_t> lengths;
};

// The length of every voice that the whole-buffer gatherer finds in the
// first `end` bytes of `image`, searching on from where each one ends.
std::vector<uint32_t> whole_lengths(const std::vector<uint8_t>& image, size_t end)
{
    std::vector<uint8_t> buf(image.begin(), image.begin() + static_cast<long>(end));
    std::vector<uint32_t> lengths;
    size_t pos = EPK_SCAN_START;
    while (pos < end && end - pos >= CHUNK_HEADER_SIZE) {
        if (!is_voice_signature(buf.data() + pos)) {
            pos += 4;
            continue;
        }
        uint32_t len = 0;
        pos = get_voice(buf.data(), end, pos + CHUNK_HEADER_SIZE, &len);
        lengths.push_back(len);
    }
    return lengths;
}

// Walks the first `end` bytes of `image` through a window of at most `room`
// bytes: the voice at the scan start comes out whole wherever the window's
// edges fall, and the search goes on where the voice ends, so that the
// voices after it are those that the whole-buffer gatherer finds.
void expect_walked(const std::vector<uint8_t>& image, size_t end, size_t room,
                   const std::vector<uint8_t>& want)
{
    const std::vector<uint8_t> file(image.begin(), image.begin() + static_cast<long>(end));
    image_source in(file);
    const size_t held = end < room ? end : room;
    std::vector<uint8_t> buf(held);
    chunk_window win{buf.data(), held};
    first_voice sink;
    ASSERT_EQ(walk_voices(in, static_cast<uint32_t>(end), win, sink), walk_end::done);
    ASSERT_GE(sink.voices, 1);
    EXPECT_EQ(sink.len, want.size());
    EXPECT_TRUE(sink.voice == want) << "window of " << room;
    EXPECT_EQ(sink.lengths, whole_lengths(file, end)) << "window of " << room;
}

TEST(GetVoice, GathersTheChunksOfOneVoice)
{
    for (const gather_case& c : k_cases) {
        SCOPED_TRACE(c.what);
        image_builder b;
        c.build(b);
        std::vector<uint8_t> want = b.voice();
        ASSERT_EQ(want.size(), c.len) << "the case disagrees with its own image";

        // A buffer exactly the size of the image: a read past it is caught
        // by the address sanitizer.
        gathered exact = gather(b.bytes(), b.end(), b.end());
        EXPECT_EQ(exact.len, c.len);
        EXPECT_EQ(exact.resume, b.resume());
        EXPECT_TRUE(exact.voice == want);

        // The same image in a bigger buffer whose further bytes hold chunks:
        // they must not change a thing.
        if (b.end() < b.bytes().size()) {
            gathered roomy = gather(b.bytes(), b.end(), b.bytes().size());
            EXPECT_EQ(roomy.len, c.len);
            EXPECT_EQ(roomy.resume, b.resume());
            EXPECT_TRUE(roomy.voice == want);
        }

        // The walk that reads a window at a time gathers the same bytes.
        for (size_t room :
             {CHUNK_HEADER_SIZE + HEAD_PAYLOAD, size_t{11041}, size_t{16384}, size_t{1} << 20}) {
            expect_walked(b.bytes(), b.end(), room, want);
        }
    }
}

TEST(VoiceSignature, IsTheHeaderOfAHead)
{
    const uint8_t sig[16] = {0x00, 0x00, 0x2B, 0x20, 0x00, 0x00, 0x00, 0x01,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(is_voice_signature(sig));
    for (size_t i = 0; i < sizeof sig; ++i) {
        uint8_t other[16];
        std::memcpy(other, sig, sizeof sig);
        other[i] ^= 0x01;
        EXPECT_FALSE(is_voice_signature(other)) << "byte " << i;
    }
}

}  // namespace
