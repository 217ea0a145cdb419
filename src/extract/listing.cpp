#include "extract/listing.h"

#include <cstdio>
#include <cstring>

#include "disc/messages.h"
#include "extract/chunk.h"
#include "extract/epk_batch.h"
#include "extract/epk_scan.h"
#include "extract/failure.h"
#include "extract/find_handle.h"
#include "platform/platform.h"
#include "util/fname.h"
#include "util/tell.h"
#include "util/wav.h"

namespace {

// Calls `each(entry)` for every file of `disc` that `wildcard` finds, or for
// its one file; false when there is none.
template <typename Each>
bool each_entry(const batch_disc& disc, const char* wildcard, Each each)
{
    if (disc.only) {
        if (!find_matches(wildcard, disc.only->name)) {
            return false;
        }
        each(*disc.only);
        return true;
    }
    batch_path path;
    make_pattern(&path, disc.drive, wildcard);
    find_entry entry;
    find_handle search(path.text, &entry);
    if (!search) {
        return false;
    }
    do {
        each(entry);
    } while (search.next(&entry));
    return true;
}

// The path of `name` on the drive of `disc`.
std::string path_of(const batch_disc& disc, const char* name)
{
    return std::string{disc.drive, ':', '\\'} + name;
}

// Notes why a read of `want` bytes of `name` that gave `got` fell short.
void note_short_read(const char* name, int status, size_t got, size_t want)
{
    const char* why = file_last_reason();
    if (status != PLAT_OK) {
        failure_note(name, *why ? why : reason_of(msg::file_no_open));
    } else if (got < want) {
        failure_note(name, *why ? why : reason_of(msg::file_short));
    }
}

// What a voice file gives the listing: no record (its reason noted), its
// record, or its record and a reason (a voice too long for a WAV file).
enum class listed { none, whole, cut };

// Counts the `size` sample bytes of the WAV file `wav` in `r`; listed::cut,
// with the reason noted, when a WAV file holds only some of them.
listed count_samples(uint64_t size, const std::string& wav, voice_record* r)
{
    r->samples += wav_data_size(size, 16) / 2;
    if (wav_holds(size, 16)) {
        return listed::whole;
    }
    failure_note(wav, wav_too_long(size, 16));
    return listed::cut;
}

// The record of a PCM voice file; listed::none with the reason noted.
listed pcm_record(const batch_disc& disc, const find_entry& e, uint32_t rate, voice_record* r)
{
    char base[FNAME_NAME_MAX + 1];
    if (fname_disc_size(e.name) > FNAME_PCM_MAX ||
        get_fname(e.name, nullptr, base, nullptr) != ST_OK) {
        failure_note(e.name, reason_of(msg::file_name_long));
        return listed::none;
    }
    r->wav = std::string(base) + ".WAV";
    if (e.size == 0) {
        note_no_memory(e.name, e.size, 0);
        return listed::none;
    }
    if (e.size < 2) {
        failure_note(e.name, reason_of(msg::batch_no_sample, {shown(r->wav)}));
        return listed::none;
    }
    // The last byte tells that the file is there and as long as listed.
    uint8_t last = 0;
    size_t got = 0;
    int status = file_read_at(path_of(disc, e.name).c_str(), e.size - 1, &last, 1, &got);
    note_short_read(e.name, status, got, 1);
    if (status != PLAT_OK || got < 1) {
        return listed::none;
    }
    r->rate = rate;
    return count_samples(e.size, r->wav, r);
}

// The record of a movie file; listed::none with the reason noted.  The same
// walk over its chunks as the movie batch's, without writing; it stops where
// the batch does, at the first voice that fails.
listed movie_record(const batch_disc& disc, const find_entry& e, voice_record* r)
{
    epk_voices found;
    const int status = epk_scan(path_of(disc, e.name).c_str(), e.size, &found);
    if (status == ST_NO_MEMORY) {
        note_no_memory(e.name, e.size, epk_window_room(e.size));
        return listed::none;
    }
    if (status != ST_OK) {
        const char* why = file_last_reason();
        failure_note(e.name, *why ? why : reason_of(msg::file_no_read));
        return listed::none;
    }
    r->rate = found.rate;
    char base[BATCH_PATH_SIZE];
    std::memcpy(base, e.name, sizeof e.name < sizeof base ? sizeof e.name : sizeof base);
    base[sizeof base - 1] = '\0';
    get_fname(base, nullptr, base, nullptr);  // a name it refuses stays whole
    uint32_t number = 0;
    for (uint64_t len : found.lengths) {
        ++number;
        r->voices = number;
        char wav[BATCH_PATH_SIZE + 16];
        // NOLINTNEXTLINE(cert-err33-c): a base of 63 bytes and any count fit
        std::snprintf(wav, sizeof wav, "%s_%02u.WAV", base, number);
        if (len / 2 == 0) {
            failure_note(e.name, reason_of(msg::batch_no_sample, {shown(wav)}));
            return listed::none;
        }
        if (r->rate == 0) {
            failure_note(e.name, reason_of(msg::batch_rate_zero));
            return listed::none;
        }
        if (count_samples(len, wav, r) == listed::cut) {
            return listed::cut;
        }
    }
    if (number == 0) {
        failure_note(e.name, reason_of(msg::epk_no_voice));
        return listed::none;
    }
    return listed::whole;
}

// Lists the files of one batch into `each`; false when it has none.
bool list_batch(const batch_disc& disc, bool movie, uint32_t rate, batch_tally* tally,
                const std::function<void(const voice_record&)>& each)
{
    // One movie file named alone is converted whatever its name.
    const char* wildcard = !movie ? "*.PCM" : disc.only ? "*.EPK" : EPK_WILDCARD;
    return each_entry(disc, wildcard, [&](const find_entry& e) {
        note_if_folder(e);
        voice_record r;
        r.movie = movie;
        r.name = e.name;
        r.size = e.size;
        listed got = e.folder ? listed::none
                     : movie  ? movie_record(disc, e, &r)
                              : pcm_record(disc, e, rate, &r);
        tally->count(got != listed::whole);
        if (got != listed::none) {
            each(r);
        }
        if (got != listed::whole) {
            failure_tell(e.name);
        }
    });
}

// "S.SSSSSS": `samples` at `rate`, to the microsecond.
std::string seconds(uint64_t samples, uint32_t rate)
{
    if (rate == 0) {
        return "0.000000";
    }
    uint64_t whole = samples / rate;
    uint64_t micro = ((samples % rate) * 1000000 + rate / 2) / rate;
    if (micro == 1000000) {
        ++whole;
        micro = 0;
    }
    char text[48];
    // NOLINTNEXTLINE(cert-err33-c): two 64-bit numbers fit
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(whole),
                  static_cast<unsigned long long>(micro));
    return text;
}

// `name` in printable ASCII: another byte, and the backslash, as \xHH.
std::string ascii_name(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (c > 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += ' ';
        } else {
            char hex[8];
            // NOLINTNEXTLINE(cert-err33-c): four bytes fit
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Tells why `disc` gives nothing to list for `choice`, and the way out.
void tell_nothing_to_list(const batch_disc& disc, batch_choice choice)
{
    if (disc.only) {
        const msg none = choice == batch_choice::movie ? msg::listing_no_movie
                         : choice == batch_choice::pcm ? msg::listing_no_pcm
                                                       : msg::listing_no_voice;
        tell(shown(disc.only->name) + ": " + reason_of(none));
    } else if (choice == batch_choice::both) {
        hint_no_file(disc.drive, {EPK_WILDCARD, "*.PCM"}, reason_of(msg::listing_voice_files));
    } else {
        hint_no_file(disc.drive, choice == batch_choice::movie ? EPK_WILDCARD : "*.PCM");
    }
}

}  // namespace

int list_disc(const batch_disc& disc, batch_choice choice, uint32_t rate,
              const std::function<void(const voice_record&)>& each)
{
    batch_tally tally;
    bool any = false;
    if (choice != batch_choice::pcm) {
        any = list_batch(disc, true, rate, &tally, each) || any;
    }
    if (choice != batch_choice::movie) {
        any = list_batch(disc, false, rate, &tally, each) || any;
    }
    if (!any) {
        tell_nothing_to_list(disc, choice);
        return BATCH_STOPPED;
    }
    return tally.status();
}

std::string voice_line(const voice_record& r)
{
    std::string line = std::string(r.movie ? "EPK" : "PCM") + "\t" + ascii_name(r.name) + "\t" +
                       std::to_string(r.size) + "\t";
    if (r.movie) {
        line += std::to_string(r.voices) + "\t" + std::to_string(r.rate);
    } else {
        line += ascii_name(r.wav);
    }
    return line + "\t" + seconds(r.samples, r.rate) + "\n";
}
