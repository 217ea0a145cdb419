#include "extract/batch.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/fread_chk.h"
#include "util/status.h"
#include "util/wav.h"

void make_pattern(batch_path* path, char drive, const char* wildcard)
{
    // NOLINTNEXTLINE(cert-err33-c): the wildcards are the tool's own and short
    std::snprintf(path->text, sizeof path->text, "%c:\\%s", drive, wildcard);
}

void cut_to_root(batch_path* path)
{
    path->text[3] = '\0';
}

void append_name(char* path, const char* name)
{
    size_t used = std::strlen(path);
    size_t room = BATCH_PATH_SIZE - 1 - used;
    size_t n = std::strlen(name);
    if (n > room) {
        n = room;
    }
    std::memcpy(path + used, name, n);
    path[used + n] = '\0';
}

void report_result(int status, const char* tag, const char* name)
{
    con_text(errormes(status, tag) != 0 ? "Failure > " : "Success > ");
    con_data(name);
    con_text("\n\n");
    con_flush();
}

int read_whole(char* path, const char* name, uint8_t* buffer, uint32_t size)
{
    append_name(path, name);
    if (errormes(fread_chk(path, buffer, 0, static_cast<int32_t>(size), 0), "fread_chk") != 0) {
        return ST_FAILED;
    }
    return ST_OK;
}

int write_samples(const char* out_name, uint8_t* samples, uint32_t len, uint32_t rate)
{
    if (errormes(x_endian(samples, samples, len / 2, 2), "x_endian") != 0) {
        return ST_FAILED;
    }
    if (errormes(wav_out(out_name, samples, len, rate, 16, 1), "wav_out") != 0) {
        return ST_FAILED;
    }
    return ST_OK;
}
