#include "extract/epk_batch.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "disc/messages.h"
#include "disc/piece_buffer.h"
#include "extract/batch.h"
#include "extract/chunk.h"
#include "extract/failure.h"
#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/fname.h"
#include "util/status.h"
#include "util/tell.h"
#include "util/wav.h"

namespace {

// The swapped samples of a voice gather here and go to its WAV file this
// many bytes at a time, not a chunk's payload at a time.
constexpr size_t k_stage = size_t{256} << 10;

// The disc's file `name`, read a piece at a time from `path`, which is given
// the name before the first read; it is opened then, once for the whole walk.
class disc_source : public chunk_source {
public:
    disc_source(const char* path, const char* name) : path_(path), name_(name) {}
    bool read(uint64_t at, uint8_t* buf, size_t n) override
    {
        if (!file_) {
            file_.emplace(path_);
        }
        return read_piece(*file_, name_.c_str(), at, buf, n) == ST_OK;
    }

private:
    const char* path_;
    std::string name_;
    std::optional<in_reading> file_;
};

// Writes each voice of the movie file `source` (or only the `only`-th, when
// it is not 0) as a numbered WAV file as its chunks come, and stops at the
// first that cannot be written, or once the one asked for is.
class voice_files : public voice_sink {
public:
    voice_files(uint32_t rate, const char* base, const char* source, uint8_t* stage, int only)
        : rate_(rate), base_(base), source_(source), stage_(stage), only_(only)
    {
    }

    void voice_begin() override
    {
        ++count_;
        skipped_ = only_ != 0 && count_ != only_;
        if (skipped_) {
            return;
        }
        ++written_;
        // NOLINTNEXTLINE(cert-err33-c): a base of 63 bytes and any count fit
        std::snprintf(out_name_, sizeof out_name_, "%s_%02d.WAV", base_, count_);
        wav_ = std::make_unique<wav_writer>(out_name_, 0, rate_, 16, 1);
        staged_ = 0;
    }

    void voice_bytes(const uint8_t* bytes, size_t n) override
    {
        while (n > 1 && !skipped_) {
            size_t take = n < k_stage - staged_ ? n : k_stage - staged_;
            x_endian(const_cast<uint8_t*>(bytes), stage_ + staged_, static_cast<uint32_t>(take / 2),
                     2);
            staged_ += take / 2 * 2;
            bytes += take / 2 * 2;
            n -= take / 2 * 2;
            if (staged_ == k_stage) {
                flush();
            }
        }
        // A lone last byte is only ever the end of a voice cut by the end of
        // the file: the WAV file leaves it out.
    }

    bool voice_end(uint64_t len) override
    {
        if (skipped_) {
            return true;
        }
        flush();
        failed_ = end_samples(*wav_, source_, out_name_, len) != ST_OK;
        wav_.reset();
        return !failed_ && count_ != only_;
    }

    int count() const { return count_; }
    int written() const { return written_; }
    bool failed() const { return failed_; }

private:
    void flush()
    {
        wav_->add(stage_, staged_);
        staged_ = 0;
    }

    uint32_t rate_;
    const char* base_;
    const char* source_;
    uint8_t* stage_;
    int only_;
    size_t staged_ = 0;
    int count_ = 0;
    int written_ = 0;
    bool skipped_ = false;
    bool failed_ = false;
    char out_name_[BATCH_PATH_SIZE + 16];
    std::unique_ptr<wav_writer> wav_;
};

// dec_epk of every voice (`only` 0) or of the `only`-th alone, the file's
// bytes read by `in`.
int convert_epk(chunk_source& in, char* path, char* name, uint64_t size, int only)
{
    // The window over the file, then the samples being staged, from the
    // next page on.
    const size_t room = epk_window_room(size);
    const size_t stage_at = page_rounded(room);
    piece_buffer buf(size == 0 ? 0 : stage_at + k_stage);
    if (!buf) {
        note_no_memory(name, size, stage_at + k_stage);
        return ST_NO_MEMORY;
    }
    append_name(path, name);
    chunk_window win{buf.data(), room};
    if (!window_start(in, size, win)) {
        return ST_FAILED;
    }
    uint32_t rate = size >= EPK_RATE_OFFSET + 2 ? get_u16be(win.buf + EPK_RATE_OFFSET) : 0;
    const std::string whole = name;
    // A name that get_fname refuses stays whole.
    get_fname(name, nullptr, name, nullptr);
    voice_files out(rate, name, whole.c_str(), buf.data() + stage_at, only);
    walk_end walked = walk_voices(in, size, win, out);
    if (walked == walk_end::read_failed) {
        // The file was cut since it was looked at: the name as it was read.
        std::memcpy(name, whole.c_str(), whole.size() + 1);
        return ST_FAILED;
    }
    if (out.failed()) {
        return ST_FAILED;
    }
    if (out.count() == 0) {
        con_text("NO VOICE\n");
        failure_note(whole, reason_of(msg::epk_no_voice));
        return ST_FAILED;
    }
    if (out.written() == 0) {
        con_text("NO VOICE\n");
        failure_note(whole,
                     reason_of(out.count() == 1 ? msg::epk_no_voice_one : msg::epk_no_voice_many,
                               {std::to_string(only), std::to_string(out.count())}));
        return ST_FAILED;
    }
    return ST_OK;
}

}  // namespace

int dec_epk(char* path, char* name, uint64_t size)
{
    disc_source in(path, name);
    return convert_epk(in, path, name, size, 0);
}

int dec_epk_voice(char* path, char* name, uint64_t size, int voice)
{
    disc_source in(path, name);
    return convert_epk(in, path, name, size, voice < 1 ? -1 : voice);
}

int dec_epk_read_by(chunk_source& in, char* path, char* name, uint64_t size)
{
    return convert_epk(in, path, name, size, 0);
}

int dec_epk_all(const batch_disc& disc, batch_tally* tally)
{
    if (!only_fits(disc, "*.EPK", msg::epk_not_kind)) {
        return BATCH_STOPPED;
    }
    if (disc.only && !find_matches(EPK_WILDCARD, disc.only->name)) {
        tell(shown(disc.only->name) + ": " + reason_of(msg::epk_passed_over, {EPK_WILDCARD}));
    }
    return for_each_disc_file(disc, EPK_WILDCARD, "dec_epk", nullptr, tally, dec_epk);
}
