#include "extract/pcm_batch.h"

#include <cstdio>
#include <cstring>

#include "extract/batch.h"
#include "extract/failure.h"
#include "extract/file_buffer.h"
#include "platform/platform.h"
#include "util/answer.h"
#include "util/fname.h"
#include "util/status.h"

namespace {

constexpr size_t k_name_limit = 13;  // names of this length or more are refused

void print_disc_question()
{
    // 変換するのはdisc4の音声ですか？ (y/n) >
    con_text("\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x82\xcc\x82\xcd"
             "disc4"
             "\x82\xcc\x89\xb9\x90\xba\x82\xc5\x82\xb7\x82\xa9\x81\x48 (y/n) >");
}

}  // namespace

int ask_disc4()
{
    for (;;) {
        print_disc_question();
        int answer = get_answer();
        con_text("\n");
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
        failure_note(name, "the name is too long");
        return ST_NAME_LONG;
    }
    char base[FNAME_NAME_MAX + 1];
    if (errormes(get_fname(name, nullptr, base, nullptr), "get_fname") != 0) {
        failure_note(name, "the name is too long");
        return ST_FAILED;
    }
    file_buffer buf(size);
    if (!buf) {
        note_no_memory(name, size);
        return ST_NO_MEMORY;
    }
    if (read_whole(path, name, buf.data(), size) != ST_OK) {
        return ST_FAILED;
    }
    char out_name[FNAME_NAME_MAX + 5];
    // NOLINTNEXTLINE(cert-err33-c): a base of 63 bytes fits
    std::snprintf(out_name, sizeof out_name, "%s.WAV", base);
    return write_samples(name, out_name, buf.data(), size, rate);
}

int pcm_batch(const batch_disc& disc, uint32_t rate, batch_tally* tally)
{
    if (!only_fits(disc, "*.PCM", "a PCM voice file")) {
        return BATCH_STOPPED;
    }
    char opening[32];
    // NOLINTNEXTLINE(cert-err33-c): any rate fits
    std::snprintf(opening, sizeof opening, "%uHz mode.\n\n", static_cast<unsigned>(rate));
    return for_each_disc_file(disc, "*.PCM", "dec_pcm", opening, tally,
                              [rate](char* path, char* name, uint32_t size) {
                                  return dec_pcm(path, name, size, rate);
                              });
}

int dec_pcm_all(const batch_disc& disc, batch_tally* tally)
{
    int rate = ask_disc4();
    if (rate < 0) {
        return BATCH_STOPPED;
    }
    return pcm_batch(disc, static_cast<uint32_t>(rate), tally);
}
