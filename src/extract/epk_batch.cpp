#include "extract/epk_batch.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "extract/batch.h"
#include "extract/chunk.h"
#include "extract/failure.h"
#include "extract/file_buffer.h"
#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/fname.h"
#include "util/status.h"

namespace {

constexpr size_t k_rate_offset = 8;  // sample rate, 16-bit big-endian

// Gathers, swaps and writes every voice of the image, the movie file
// `source`; returns ST_OK, ST_FAILED once a voice could not be written, or
// ST_FAILED after "NO VOICE" when there was none.
int write_voices(uint8_t* image, size_t end, uint32_t rate, const char* base, const char* source)
{
    int count = 0;
    size_t pos = EPK_SCAN_START;
    while (pos < end && end - pos >= CHUNK_HEADER_SIZE) {
        if (!is_voice_signature(image + pos)) {
            pos += 4;
            continue;
        }
        uint32_t len = 0;
        size_t resume = get_voice(image, end, pos + CHUNK_HEADER_SIZE, &len);
        ++count;
        char out_name[BATCH_PATH_SIZE + 16];
        // NOLINTNEXTLINE(cert-err33-c): a base of 63 bytes and any count fit
        std::snprintf(out_name, sizeof out_name, "%s_%02d.WAV", base, count);
        if (write_samples(source, out_name, image, len, rate) != ST_OK) {
            return ST_FAILED;
        }
        pos = resume;
    }
    if (count == 0) {
        con_text("NO VOICE\n");
        failure_note(source, "no voice in this movie file");
        return ST_FAILED;
    }
    return ST_OK;
}

}  // namespace

int dec_epk(char* path, char* name, uint32_t size)
{
    file_buffer buf(size);
    if (!buf) {
        note_no_memory(name, size);
        return ST_NO_MEMORY;
    }
    if (read_whole(path, name, buf.data(), size) != ST_OK) {
        return ST_FAILED;
    }
    uint32_t rate = size >= k_rate_offset + 2 ? get_u16be(buf.data() + k_rate_offset) : 0;
    const std::string whole = name;
    // A name that get_fname refuses stays whole.
    get_fname(name, nullptr, name, nullptr);
    return write_voices(buf.data(), size, rate, name, whole.c_str());
}

int dec_epk_all(char drive)
{
    return for_each_disc_file(drive, "E???.EPK", "dec_epk", nullptr, dec_epk);
}
