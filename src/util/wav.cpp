#include "util/wav.h"

#include "disc/messages.h"
#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/status.h"

namespace {

// The RIFF size field counts the file from byte 8: the header's other 36
// bytes and the samples.
constexpr uint32_t k_riff_rest = WAV_HEADER_SIZE - 8;

// The whole samples of `bits` / 8 bytes in `size` bytes, counted in bytes.
uint64_t whole_samples(uint64_t size, uint16_t bits)
{
    uint32_t sample = bits / 8u;
    return sample ? size / sample * sample : 0;
}

}  // namespace

uint32_t wav_data_max(uint16_t bits)
{
    return static_cast<uint32_t>(whole_samples(UINT32_MAX - k_riff_rest, bits));
}

bool wav_holds(uint64_t size, uint16_t bits)
{
    return whole_samples(size, bits) <= wav_data_max(bits);
}

uint32_t wav_data_size(uint64_t size, uint16_t bits)
{
    return wav_holds(size, bits) ? static_cast<uint32_t>(whole_samples(size, bits))
                                 : wav_data_max(bits);
}

std::string wav_too_long(uint64_t size, uint16_t bits)
{
    const std::string most = std::to_string(wav_data_max(bits));
    return reason_of(msg::wav_too_long, {std::to_string(whole_samples(size, bits)), most});
}

void wav_header(uint8_t* buf, uint64_t size, uint32_t rate, uint16_t bits, uint16_t channels)
{
    uint32_t data_size = wav_data_size(size, bits);
    auto block = static_cast<uint16_t>(channels * bits / 8u);
    put_u32le(buf + 0x00, 0x46464952u);  // "RIFF"
    put_u32le(buf + 0x04, data_size + k_riff_rest);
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

namespace {

bool format_refused(const char* name, uint32_t rate, uint16_t bits, uint16_t channels)
{
    return (bits != 8 && bits != 16) || !name || rate == 0 || channels == 0;
}

}  // namespace

wav_writer::wav_writer(const char* name, uint64_t expected, uint32_t rate, uint16_t bits,
                       uint16_t channels)
    : name_(name),
      expected_(expected),
      rate_(rate),
      bits_(bits),
      channels_(channels),
      refused_(format_refused(name, rate, bits, channels)),
      out_(refused_ ? nullptr : name)
{
    if (refused_) {
        return;
    }
    if (!out_) {
        fail();
        return;
    }
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, expected, rate, bits, channels);
    if (!out_.write(header, sizeof header)) {
        fail();
    }
}

bool wav_writer::fail()
{
    if (!failed_) {
        failed_ = true;
        reason_ = file_last_reason();
    }
    return false;
}

void wav_writer::add(const void* samples, size_t n)
{
    const uint64_t room = wav_data_max(bits_) - added_;
    if (n > room) {
        n = static_cast<size_t>(room);
    }
    if (!refused_ && !failed_ && n > 0 && !out_.write(samples, n)) {
        fail();
    }
    added_ += n;
}

int wav_writer::finish(uint64_t size)
{
    if (refused_ || size == 0) {
        return ST_BAD_ARG;
    }
    if (!failed_ && wav_data_size(size, bits_) != wav_data_size(expected_, bits_)) {
        uint8_t header[WAV_HEADER_SIZE];
        wav_header(header, size, rate_, bits_, channels_);
        if (!out_.write_at(0, header, sizeof header)) {
            fail();
        }
    }
    if (failed_) {
        return ST_WRITE_FAIL;
    }
    if (out_.commit() != PLAT_OK) {
        fail();
        return ST_WRITE_FAIL;
    }
    if (!wav_holds(size, bits_)) {
        failed_ = true;
        reason_ = wav_too_long(size, bits_);
        return ST_WRITE_FAIL;
    }
    con_text("done > ");
    con_data(name_);
    con_text("\n");
    return ST_OK;
}

int wav_out(const char* name, const void* data, uint32_t size, uint32_t rate, uint16_t bits,
            uint16_t channels)
{
    if (format_refused(name, rate, bits, channels) || !data || size == 0) {
        return ST_BAD_ARG;
    }
    wav_writer wav(name, size, rate, bits, channels);
    wav.add(data, wav_data_size(size, bits));
    return wav.finish(size);
}
