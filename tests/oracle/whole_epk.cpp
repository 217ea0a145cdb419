#include "whole_epk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extract/batch.h"
#include "extract/chunk.h"
#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/fname.h"
#include "util/fread_chk.h"
#include "util/status.h"
#include "util/wav.h"

namespace {

constexpr uint32_t k_marker_body = 0x00000000u;
constexpr uint32_t k_marker_tail = 0xFFFFFFFFu;

enum class chunk_kind { other, head, body, tail };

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

bool append(uint8_t* dst, size_t end, size_t from, size_t n, uint32_t* len)
{
    size_t avail = from < end ? end - from : 0;
    size_t take = n < avail ? n : avail;
    std::memmove(dst + *len, dst + from, take);
    *len += static_cast<uint32_t>(take);
    return take == n;
}

int write_voices(uint8_t* image, size_t end, uint32_t rate, const char* base)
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
        std::snprintf(out_name, sizeof out_name, "%s_%02d.WAV", base, count);
        if (errormes(x_endian(image, image, len / 2, 2), "x_endian") != 0 ||
            errormes(wav_out(out_name, image, len, rate, 16, 1), "wav_out") != 0) {
            return ST_FAILED;
        }
        pos = resume;
    }
    if (count == 0) {
        con_text("NO VOICE\n");
        return ST_FAILED;
    }
    return ST_OK;
}

}  // namespace

size_t get_voice(uint8_t* dst, size_t end, size_t src, uint32_t* len)
{
    *len = 0;
    if (!append(dst, end, src, HEAD_PAYLOAD, len)) {
        return end;
    }
    size_t p = src + HEAD_PAYLOAD;
    while (p < end) {
        size_t payload = 0;
        chunk_kind kind = end - p >= CHUNK_HEADER_SIZE ? classify(dst + p, &payload)
                                                       : chunk_kind::other;
        switch (kind) {
        case chunk_kind::body:
            if (!append(dst, end, p + CHUNK_HEADER_SIZE, payload, len)) {
                return end;
            }
            p += CHUNK_HEADER_SIZE + payload;
            break;
        case chunk_kind::head:
            return p;
        case chunk_kind::tail:
            if (!append(dst, end, p + CHUNK_HEADER_SIZE, payload, len)) {
                return end;
            }
            return p + CHUNK_HEADER_SIZE + payload;
        case chunk_kind::other:
            p += 4;
            break;
        }
    }
    return end;
}

int whole_dec_epk(char* path, char* name, uint32_t size)
{
    if (size == 0) {
        return ST_NO_MEMORY;
    }
    std::vector<uint8_t> buf(size);
    append_name(path, name);
    if (errormes(fread_chk(path, buf.data(), 0, static_cast<int32_t>(size), 0), "fread_chk") !=
        0) {
        return ST_FAILED;
    }
    uint32_t rate = size >= 10 ? get_u16be(buf.data() + 8) : 0;
    get_fname(name, nullptr, name, nullptr);
    return write_voices(buf.data(), size, rate, name);
}
