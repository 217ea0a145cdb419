#include "util/wav.h"

#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/status.h"

uint32_t wav_data_size(uint32_t size, uint16_t bits)
{
    uint32_t sample = bits / 8u;
    return sample ? size / sample * sample : 0;
}

void wav_header(uint8_t* buf, uint32_t size, uint32_t rate, uint16_t bits, uint16_t channels)
{
    uint32_t data_size = wav_data_size(size, bits);
    auto block = static_cast<uint16_t>(channels * bits / 8u);
    put_u32le(buf + 0x00, 0x46464952u);  // "RIFF"
    put_u32le(buf + 0x04, data_size + 36u);
    put_u32le(buf + 0x08, 0x45564157u);  // "WAVE"
    put_u32le(buf + 0x0C, 0x20746D66u);  // "fmt "
    put_u32le(buf + 0x10, 16u);
    put_u16le(buf + 0x14, 1u);  // integer PCM
    put_u16le(buf + 0x16, channels);
    put_u32le(buf + 0x18, rate);
    put_u32le(buf + 0x1C, rate * block);
    put_u16le(buf + 0x20, block);
    put_u16le(buf + 0x22, bits);
    put_u32le(buf + 0x24, 0x61746164u);  // "data"
    put_u32le(buf + 0x28, data_size);
}

int wav_out(const char* name, const void* data, uint32_t size, uint32_t rate, uint16_t bits,
            uint16_t channels)
{
    if (bits != 8 && bits != 16) {
        return ST_BAD_ARG;
    }
    if (!name || !data || size == 0 || rate == 0 || channels == 0) {
        return ST_BAD_ARG;
    }
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, size, rate, bits, channels);
    if (file_replace(name, header, sizeof header, data, wav_data_size(size, bits)) != PLAT_OK) {
        return ST_WRITE_FAIL;
    }
    con_text("done > ");
    con_data(name);
    con_text("\n");
    return ST_OK;
}
