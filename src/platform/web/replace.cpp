// The web replacing write: a WAV file's bytes go to the page as they come,
// which takes them as a file only once the file is committed, and drops them
// when it is given up.  The first bytes (the WAV header, which may be written
// over at the end) are held here until then; the file's CRC-32 goes along,
// for the ZIP that the page writes as it goes.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/web/side.h"

#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// clang-format off
// A WAV file begins under the path `name`; the bytes after its head follow,
// piece by piece; it ends, with its head and CRC-32, or is given up.
EM_JS(void, js_wav_begin, (const char* name), {
    Module.orum.wavBegin(UTF8ToString(name));
});
EM_JS(void, js_wav_piece, (const void* bytes, double n), {
    Module.orum.wavPiece(HEAPU8.subarray(bytes, bytes + n));
});
EM_JS(void, js_wav_commit, (const void* head, double n, unsigned crc), {
    Module.orum.wavEnd(HEAPU8.slice(head, head + n), crc >>> 0);
});
EM_JS(void, js_wav_abort, (), {
    Module.orum.wavEnd(null, 0);
});
// clang-format on

constexpr uint32_t k_crc_poly = 0xEDB88320u;

// The CRC-32 of ZIP files, sixteen bytes at a time through sixteen tables
// of 256 (the k-th: a byte followed by k zero bytes), the rest a byte at a
// time through the first.  A byte at a time took 2 s of a 1 GB disc, eight
// at a time 0.5 s.
constexpr size_t k_crc_step = 16;
using crc_tables = std::array<std::array<uint32_t, 256>, k_crc_step>;

crc_tables make_crc_tables()
{
    crc_tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? k_crc_poly ^ (c >> 1) : c >> 1;
        }
        t[0][n] = c;
    }
    for (size_t k = 1; k < t.size(); ++k) {
        for (size_t n = 0; n < 256; ++n) {
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
    return t;
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The tables' part of four bytes `w` that come `k` to `k - 3` bytes before
// the end of a step.
uint32_t crc_word(const crc_tables& t, uint32_t w, size_t k)
{
    return t[k][w & 0xFF] ^ t[k - 1][(w >> 8) & 0xFF] ^ t[k - 2][(w >> 16) & 0xFF] ^
           t[k - 3][w >> 24];
}

uint32_t crc_more(uint32_t crc, const void* bytes, size_t n)
{
    static const crc_tables t = make_crc_tables();
    const auto* p = static_cast<const unsigned char*>(bytes);
    crc = ~crc;
    for (; n >= k_crc_step; p += k_crc_step, n -= k_crc_step) {
        crc = crc_word(t, crc ^ le32(p), 15) ^ crc_word(t, le32(p + 4), 11) ^
              crc_word(t, le32(p + 8), 7) ^ crc_word(t, le32(p + 12), 3);
    }
    for (; n > 0; ++p, --n) {
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// The CRC-32 as a linear map over GF(2): 32 columns, a vector times it.
using gf2_matrix = std::array<uint32_t, 32>;

uint32_t gf2_times(const gf2_matrix& m, uint32_t v)
{
    uint32_t sum = 0;
    for (int i = 0; v != 0; v >>= 1, ++i) {
        sum ^= (v & 1) ? m[static_cast<size_t>(i)] : 0;
    }
    return sum;
}

gf2_matrix gf2_square(const gf2_matrix& m)
{
    gf2_matrix sq{};
    for (size_t n = 0; n < 32; ++n) {
        sq[n] = gf2_times(m, m[n]);
    }
    return sq;
}

// The CRC-32 of A followed by B, from the CRC-32 of each and B's length.
uint32_t crc_joined(uint32_t crc_a, uint32_t crc_b, uint64_t len_b)
{
    gf2_matrix one_zero_bit{};  // the map of one zero bit fed in
    one_zero_bit[0] = k_crc_poly;
    for (size_t n = 1; n < 32; ++n) {
        one_zero_bit[n] = uint32_t{1} << (n - 1);
    }
    gf2_matrix op = gf2_square(gf2_square(gf2_square(one_zero_bit)));  // one zero byte
    for (; len_b != 0; len_b >>= 1) {
        if (len_b & 1) {
            crc_a = gf2_times(op, crc_a);
        }
        op = gf2_square(op);
    }
    return crc_a ^ crc_b;
}

// The bytes held back from the page: room for a WAV header.
constexpr size_t k_head = 64;

}  // namespace

struct out_file {
    std::array<unsigned char, k_head> head;
    size_t head_len = 0;
    uint64_t rest_len = 0;  // the bytes given to the page after the head
    uint32_t rest_crc = 0;
    bool failed = false;
};

out_file* out_open(const char* name)
{
    os_reason("");
    const std::string target = web_normal(name[0] == '/' ? std::string(name)
                                                         : current_folder() + "/" + name);
    js_wav_begin(target.c_str());
    return new out_file;
}

bool out_write(out_file* out, const void* bytes, size_t len)
{
    if (out->failed) {
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    const size_t to_head = out->rest_len == 0 && out->head_len < k_head
                               ? std::min(len, k_head - out->head_len)
                               : 0;
    std::memcpy(out->head.data() + out->head_len, p, to_head);
    out->head_len += to_head;
    if (len > to_head) {
        js_wav_piece(p + to_head, static_cast<double>(len - to_head));
        out->rest_crc = crc_more(out->rest_crc, p + to_head, len - to_head);
        out->rest_len += len - to_head;
    }
    return true;
}

bool out_write_at(out_file* out, uint64_t at, const void* bytes, size_t len)
{
    if (out->failed || at > out->head_len || len > out->head_len - at) {
        out->failed = true;
        os_reason(reason_of(msg::web_head_only));
        return false;
    }
    std::memcpy(out->head.data() + at, bytes, len);
    return true;
}

int out_commit(out_file* out)
{
    if (out->failed) {
        out_abort(out);
        return PLAT_FAILED;
    }
    const uint32_t crc = crc_joined(crc_more(0, out->head.data(), out->head_len), out->rest_crc,
                                    out->rest_len);
    js_wav_commit(out->head.data(), static_cast<double>(out->head_len), crc);
    delete out;
    return PLAT_OK;
}

void out_abort(out_file* out)
{
    if (out) {
        js_wav_abort();
        delete out;
    }
}
