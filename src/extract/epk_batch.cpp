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
#include "util/tell.h"

int gather_voices(uint8_t* image, size_t end,
                  const std::function<bool(int number, uint32_t len)>& each)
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
        if (!each(++count, len)) {
            break;
        }
        pos = resume;
    }
    return count;
}

uint32_t epk_rate(const uint8_t* image, size_t size)
{
    return size >= EPK_RATE_OFFSET + 2 ? get_u16be(image + EPK_RATE_OFFSET) : 0;
}

namespace {

// Gathers, swaps and writes every voice of the image, the movie file
// `source`; returns ST_OK, ST_FAILED once a voice could not be written, or
// ST_FAILED after "NO VOICE" when there was none.
int write_voices(uint8_t* image, size_t end, uint32_t rate, const char* base, const char* source)
{
    bool written = true;
    int count = gather_voices(image, end, [&](int number, uint32_t len) {
        char out_name[BATCH_PATH_SIZE + 16];
        // NOLINTNEXTLINE(cert-err33-c): a base of 63 bytes and any count fit
        std::snprintf(out_name, sizeof out_name, "%s_%02d.WAV", base, number);
        written = write_samples(source, out_name, image, len, rate) == ST_OK;
        return written;
    });
    if (!written) {
        return ST_FAILED;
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
    uint32_t rate = epk_rate(buf.data(), size);
    const std::string whole = name;
    // A name that get_fname refuses stays whole.
    get_fname(name, nullptr, name, nullptr);
    return write_voices(buf.data(), size, rate, name, whole.c_str());
}

int dec_epk_all(const batch_disc& disc, batch_tally* tally)
{
    if (!only_fits(disc, "*.EPK", "a movie file")) {
        return BATCH_STOPPED;
    }
    if (disc.only && !find_matches(EPK_WILDCARD, disc.only->name)) {
        tell(shown(disc.only->name) +
             ": the movie batch of a disc passes over this name (it "
             "takes " +
             EPK_WILDCARD + "); converted all the same");
    }
    return for_each_disc_file(disc, EPK_WILDCARD, "dec_epk", nullptr, tally, dec_epk);
}
