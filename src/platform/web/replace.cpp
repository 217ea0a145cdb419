// The web replacing write: a WAV file's bytes go to the page, which takes
// them as a file only once every byte has come; its CRC-32 comes along, for
// the ZIP that the page writes as it goes.
#include "platform/os.h"
#include "platform/web/side.h"

#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// clang-format off
// A WAV file begins under the path `name`; its bytes follow, piece by piece;
// it ends, as a whole file (`whole`, with its CRC-32) or given up.
EM_JS(void, js_wav_begin, (const char* name), {
    Module.orum.wavBegin(UTF8ToString(name));
});
EM_JS(void, js_wav_piece, (const void* bytes, double n), {
    Module.orum.wavPiece(HEAPU8.subarray(bytes, bytes + n));
});
EM_JS(void, js_wav_end, (int whole, unsigned crc), {
    Module.orum.wavEnd(whole != 0, crc >>> 0);
});
// clang-format on

// The CRC-32 of ZIP files, a byte at a time through a table of 256.
std::array<uint32_t, 256> crc_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

uint32_t crc_more(uint32_t crc, const void* bytes, size_t n)
{
    static const std::array<uint32_t, 256> table = crc_table();
    const auto* p = static_cast<const unsigned char*>(bytes);
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

}  // namespace

int file_replace(const char* name, const void* head, size_t head_len, const void* data,
                 size_t data_len)
{
    os_reason("");
    const std::string target =
        web_normal(name[0] == '/' ? std::string(name) : current_folder() + "/" + name);
    js_wav_begin(target.c_str());
    js_wav_piece(head, static_cast<double>(head_len));
    js_wav_piece(data, static_cast<double>(data_len));
    js_wav_end(1, crc_more(crc_more(0, head, head_len), data, data_len));
    return PLAT_OK;
}
