#include "extract/pcm_batch.h"

#include <cstdio>

#include "disc/messages.h"
#include "disc/piece_buffer.h"
#include "extract/batch.h"
#include "extract/failure.h"
#include "platform/platform.h"
#include "util/answer.h"
#include "util/byteorder.h"
#include "util/fname.h"
#include "util/status.h"
#include "util/wav.h"

namespace {

// Tells why the disc question refuses `answer` (`typed` the line).
void refuse_disc_answer(int answer, const std::string& typed)
{
    refuse_answer(answer, typed,
                  {msg::pcm_disc_prompt, msg::pcm_disc_takes, msg::pcm_disc_choices});
}

// A file is read, swapped and written a piece of this many bytes at a time;
// an even number, so that no sample is split between two pieces.
constexpr size_t k_piece = size_t{1} << 20;

void print_disc_question()
{
    // 変換するのはdisc4の音声ですか？ (y/n) >
    con_text("\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x82\xcc\x82\xcd"
             "disc4"
             "\x82\xcc\x89\xb9\x90\xba\x82\xc5\x82\xb7\x82\xa9\x81\x48 (y/n) >");
}

// Swaps and writes the file piece by piece into the WAV file `out_name`; the
// first piece is in `piece` already.  A read that fails part way leaves no
// WAV file, and an earlier one of the name as it was.
int convert_pieces(in_reading& file, const char* name, uint64_t size, uint32_t rate,
                   const char* out_name, const piece_buffer& piece)
{
    wav_writer wav(out_name, size, rate, 16, 1);
    // After a failed write the rest is not read: the file has failed.
    for (uint64_t at = 0; at < size && !wav.failed();) {
        size_t n = size - at < piece.size() ? static_cast<size_t>(size - at) : piece.size();
        if (at > 0 && read_piece(file, name, at, piece.data(), n) != ST_OK) {
            return ST_FAILED;
        }
        if (n / 2 > 0) {
            x_endian(piece.data(), piece.data(), static_cast<uint32_t>(n / 2), 2);
            wav.add(piece.data(), n / 2 * 2);  // an odd last byte is left out
        }
        at += n;
    }
    return end_samples(wav, name, out_name, size);
}

}  // namespace

int ask_disc4()
{
    for (;;) {
        print_disc_question();
        std::string typed;
        int answer = get_answer(&typed);
        con_text("\n");
        switch (answer) {
        case 'y':
        case 'Y':
            return static_cast<int>(RATE_DISC4);
        case 'n':
        case 'N':
            return static_cast<int>(RATE_OTHER);
        case CON_EOF: {
            // Nobody is left to answer: asking again would loop for ever.
            int status = errormes(ST_BAD_ARG, "ask_disc4");
            refuse_disc_answer(answer, "");
            return status;
        }
        default:
            refuse_disc_answer(answer, typed);  // and asked again
            break;
        }
    }
}

int dec_pcm(char* path, char* name, uint64_t size, uint32_t rate)
{
    if (fname_disc_size(name) > FNAME_PCM_MAX) {
        failure_note(name, reason_of(msg::file_name_long));
        return ST_NAME_LONG;
    }
    char base[FNAME_NAME_MAX + 1];
    if (errormes(get_fname(name, nullptr, base, nullptr), "get_fname") != 0) {
        failure_note(name, reason_of(msg::file_name_long));
        return ST_FAILED;
    }
    piece_buffer piece(size < k_piece ? static_cast<size_t>(size) : k_piece);
    if (!piece) {
        note_no_memory(name, size, k_piece);
        return ST_NO_MEMORY;
    }
    append_name(path, name);
    in_reading file(path);  // open for the whole walk, not once a piece
    if (read_start(file, name, size, piece.data(), piece.size()) != ST_OK) {
        return ST_FAILED;
    }
    char out_name[FNAME_NAME_MAX + 5];
    // NOLINTNEXTLINE(cert-err33-c): a base of 63 bytes fits
    std::snprintf(out_name, sizeof out_name, "%s.WAV", base);
    return convert_pieces(file, name, size, rate, out_name, piece);
}

int pcm_batch(const batch_disc& disc, uint32_t rate, batch_tally* tally)
{
    if (!only_fits(disc, "*.PCM", msg::pcm_not_kind)) {
        return BATCH_STOPPED;
    }
    char opening[32];
    // NOLINTNEXTLINE(cert-err33-c): any rate fits
    std::snprintf(opening, sizeof opening, "%uHz mode.\n\n", static_cast<unsigned>(rate));
    return for_each_disc_file(disc, "*.PCM", "dec_pcm", opening, tally,
                              [rate](char* path, char* name, uint64_t size) {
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
