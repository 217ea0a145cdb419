#include "extract/pcm_batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/dialogue.h"
#include "console/status.h"
#include "extract/batch.h"
#include "extract/file_buffer.h"
#include "extract/find_handle.h"
#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/fname.h"
#include "util/fread_chk.h"
#include "util/wav.h"

namespace {

constexpr size_t k_name_limit = 13;  // names of this length or more are refused

void print_disc_question()
{
    // 変換するのはdisc4の音声ですか？ (y/n) >
    std::fputs("\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x82\xcc\x82\xcd"
               "disc4"
               "\x82\xcc\x89\xb9\x90\xba\x82\xc5\x82\xb7\x82\xa9\x81\x48 (y/n) >",
               stdout);
}

}  // namespace

int ask_disc4()
{
    for (;;) {
        print_disc_question();
        int answer = get_answer();
        std::fputs("\n", stdout);
        switch (answer) {
        case 'y':
        case 'Y':
            return static_cast<int>(RATE_DISC4);
        case 'n':
        case 'N':
            return static_cast<int>(RATE_OTHER);
        case CON_EOF:
            // Nobody is left to answer: asking again would loop for ever.
            return errormes(ST_BAD_ARG, "ask_disc4");
        default:
            break;
        }
    }
}

int dec_pcm(char* path, char* name, uint32_t size, uint32_t rate)
{
    if (std::strlen(name) >= k_name_limit) {
        return ST_NAME_LONG;
    }
    char base[FNAME_NAME_MAX + 1];
    if (errormes(get_fname(name, nullptr, base, nullptr), "get_fname") != 0) {
        return ST_FAILED;
    }
    file_buffer buf(size);
    if (!buf) {
        return ST_NO_MEMORY;
    }
    append_name(path, name);
    if (errormes(fread_chk(path, buf.data(), 0, static_cast<int32_t>(size), 0), "fread_chk") != 0) {
        return ST_FAILED;
    }
    char out_name[FNAME_NAME_MAX + 5];
    std::snprintf(out_name, sizeof out_name, "%s.WAV", base);
    if (errormes(x_endian(buf.data(), buf.data(), size / 2, 2), "x_endian") != 0) {
        return ST_FAILED;
    }
    if (errormes(wav_out(out_name, buf.data(), size, rate, 16, 1), "wav_out") != 0) {
        return ST_FAILED;
    }
    return ST_OK;
}

int dec_pcm_all(char drive)
{
    int rate = ask_disc4();
    if (rate < 0) {
        std::exit(rate);
    }
    batch_path path;
    make_pattern(&path, drive, "*.PCM");
    find_entry entry;
    find_handle search(path.text, &entry);
    if (!search) {
        std::exit(errormes(ST_NO_FILE, nullptr));
    }
    std::printf("%dHz mode.\n\n", rate);
    do {
        cut_to_root(&path);
        int status = dec_pcm(path.text, entry.name, entry.size, static_cast<uint32_t>(rate));
        report_result(status, "dec_pcm", entry.name);
    } while (search.next(&entry));
    return ST_OK;
}
