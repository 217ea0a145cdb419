#include "console/discs.h"

#include <string>
#include <vector>

#include "console/dialogue.h"
#include "disc/disc.h"
#include "disc/messages.h"
#include "extract/batch.h"
#include "extract/listing.h"
#include "extract/pcm_batch.h"
#include "extract/run.h"
#include "platform/platform.h"
#include "util/status.h"
#include "util/tell.h"

namespace {

// The names on the command line are shown as typed, but for control
// characters: a name pasted with an escape sequence must not move the cursor.
void complain(const std::string& what, const std::string& why)
{
    tell(shown_name(what) + ": " + why);
}

// True when `a` and `b` are the same but for the case of ASCII letters,
// as two folders of a system that ignores case are.
bool same_name_but_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// How the discs are done: the dialogue, the batches of the options, or the
// listing.
enum class run_mode { dialogue, batches, listing };

run_mode mode_of(const cli_options& o)
{
    if (o.list) {
        return run_mode::listing;
    }
    return o.pcm || o.movie ? run_mode::batches : run_mode::dialogue;
}

batch_choice choice_of(const cli_options& o)
{
    if (o.pcm == o.movie) {
        return batch_choice::both;  // both, or neither (a listing of all)
    }
    return o.pcm ? batch_choice::pcm : batch_choice::movie;
}

// A disc named on the command line, made the disc of the drive paths.
struct chosen_disc {
    batch_disc disc;
    find_entry only;  // when disc.only points here: one voice file
};

// Makes `name` the disc; false after telling why (with the console's own
// line but in a listing, whose standard output is only its lines).
bool choose(const std::string& name, run_mode mode, chosen_disc* out)
{
    std::string why;
    out->disc.only = nullptr;
    voice_pick pick = voice_file_select(name.c_str(), &out->disc.drive, &out->only, &why);
    bool fine = pick == voice_pick::picked ||
                (pick == voice_pick::none && disc_select(name.c_str(), &out->disc.drive, &why));
    if (fine) {
        out->disc.only = pick == voice_pick::picked ? &out->only : nullptr;
        return true;
    }
    if (mode == run_mode::dialogue) {
        print_title();
    }
    if (mode != run_mode::listing) {
        errormes(ST_BAD_DRIVE, nullptr);
    }
    char letter = 0;
    if (is_drive_written(name, &letter)) {
        tell(why);  // which names the drive already
    } else {
        complain(name, why);
    }
    return false;
}

// Prints the listing of `disc` on standard output, each WAV file's name
// inside `folder` when it is given ("disc2/SWEEP.WAV"); its status.
int list_on(const batch_disc& disc, const cli_options& o, uint32_t rate, const std::string& folder)
{
    int status = list_disc(disc, choice_of(o), rate, [&folder](const voice_record& r) {
        voice_record in_folder = r;
        if (!folder.empty() && !r.movie) {
            in_folder.wav = folder + "/" + r.wav;
        }
        con_data(voice_line(in_folder).c_str());
    });
    con_flush();
    return status;
}

// Does the run's work on `disc`, whose WAV files a listing names inside
// `folder` (none: ""); `*quit` is set by the answer 0.
int run_on(const batch_disc& disc, const cli_options& o, bool disc4, const std::string& folder,
           batch_tally* tally, bool* quit)
{
    uint32_t rate = disc4 ? RATE_DISC4 : RATE_OTHER;
    switch (mode_of(o)) {
    case run_mode::dialogue:
        return run_dialogue_on(disc, disc4, tally, quit);
    case run_mode::batches:
        return run_batches(disc, choice_of(o), rate, tally);
    case run_mode::listing:
        break;
    }
    return list_on(disc, o, rate, folder);
}

// Makes the commands that the hints give for another disc keep the options
// of this run: DIR, the batches or the listing, and --disc4 for the fourth.
void keep_options_in_hints(const cli_options& o, bool disc4)
{
    std::string words = "orum-voice ";
    if (o.has_out_dir) {
        words += "-o " + command_word(o.out_dir) + " ";
    }
    words += o.pcm ? "--pcm " : "";
    words += o.movie ? "--movie " : "";
    words += o.list ? "--list " : "";
    hints_command_before(words + (disc4 ? "--disc4=" : ""));
}

// Makes DIR, or the folder `dir`, the current folder; false after telling
// why it cannot be, and the way out.
bool enter_output(const std::string& dir, const std::string& told_as)
{
    std::string why;
    if (!out_folder_enter(dir.c_str(), &why)) {
        complain(told_as, reason_of(msg::discs_out_folder, {why}));
        return false;
    }
    return true;
}

// Makes the folder the run began in, `start`, the current folder again;
// false after telling why it cannot be.
bool reenter_start(const std::string& start)
{
    std::string why;
    if (!out_folder_enter(start.c_str(), &why)) {
        complain(start, reason_of(msg::discs_start_folder, {why}));
        return false;
    }
    return true;
}

void tell_where(const std::string& prefix, const std::string& dir)
{
    std::string where = current_folder();
    tell(prefix + reason_of(msg::discs_wav_go_into, {shown_name(where.empty() ? dir : where)}));
}

// No disc named: the drive question alone, then the batches or the listing
// on that drive.
int run_on_asked_drive(const cli_options& o, batch_tally* tally)
{
    batch_disc disc;
    disc.drive = ask_drive();
    if (!disc.drive) {
        return BATCH_STOPPED;
    }
    bool quit = false;
    return run_on(disc, o, false, "", tally, &quit);
}

// One disc or none: the WAV files go into DIR itself.
int run_one(const cli_options& o, batch_tally* tally)
{
    chosen_disc chosen;
    const bool named = !o.discs.empty();
    keep_options_in_hints(o, named && o.discs[0].disc4);
    if (named && !choose(o.discs[0].name, mode_of(o), &chosen)) {
        return BATCH_STOPPED;
    }
    if (o.has_out_dir && mode_of(o) != run_mode::listing) {
        if (!enter_output(o.out_dir, o.out_dir)) {
            return BATCH_STOPPED;
        }
        // The menu speaks of the current folder: say which one it now is.
        tell_where("", o.out_dir);
    }
    if (named) {
        bool quit = false;
        return run_on(chosen.disc, o, o.discs[0].disc4, "", tally, &quit);
    }
    return mode_of(o) == run_mode::dialogue ? run_dialogue(tally) : run_on_asked_drive(o, tally);
}

// Two discs that would share a folder: tells both and returns false.
bool folders_apart(const cli_options& o, std::vector<std::string>* folders)
{
    for (size_t i = 0; i < o.discs.size(); ++i) {
        std::string folder = disc_folder_name(o.discs[i].name);
        if (folder.empty()) {
            complain(o.discs[i].name, reason_of(msg::discs_no_folder_name));
            return false;
        }
        for (size_t k = 0; k < i; ++k) {
            if (same_name_but_case((*folders)[k], folder)) {
                tell(reason_of(msg::discs_same_folder,
                               {shown_name(o.discs[k].name), shown_name(o.discs[i].name),
                                shown_name(folder)}));
                return false;
            }
        }
        folders->push_back(folder);
    }
    return true;
}

// Several discs: each into its own folder inside DIR, every one tried.
int run_several(const cli_options& o, const std::vector<std::string>& folders, batch_tally* tally)
{
    const std::string start = current_folder();
    if (start.empty()) {
        tell(reason_of(msg::discs_no_current_folder));
        return BATCH_STOPPED;
    }
    std::string base = start;
    if (o.has_out_dir && mode_of(o) != run_mode::listing) {
        if (!enter_output(o.out_dir, o.out_dir)) {
            return BATCH_STOPPED;
        }
        base = current_folder();
    }
    int status = ST_OK;
    for (size_t i = 0; i < o.discs.size(); ++i) {
        const cli_disc& named = o.discs[i];
        chosen_disc chosen;
        keep_options_in_hints(o, named.disc4);
        // Each disc is named from the folder the run began in.
        if (!reenter_start(start) || !choose(named.name, mode_of(o), &chosen)) {
            status = BATCH_STOPPED;
            continue;
        }
        if (mode_of(o) == run_mode::listing) {
            tell(shown_name(named.name) + ": " +
                 reason_of(msg::discs_disc_of,
                           {std::to_string(i + 1), std::to_string(o.discs.size())}));
        } else {
            const std::string dir = base + "/" + folders[i];
            if (!enter_output(dir, dir)) {
                status = BATCH_STOPPED;
                continue;
            }
            tell_where(shown_name(named.name) + ": ", dir);
        }
        bool quit = false;
        status = worse_status(status,
                              run_on(chosen.disc, o, named.disc4, folders[i], tally, &quit));
        if (quit) {
            break;
        }
    }
    return status;
}

}  // namespace

std::string disc_folder_name(const std::string& disc)
{
    char letter = 0;
    if (is_drive_written(disc, &letter)) {
        return std::string(1, static_cast<char>(letter & ~0x20));
    }
    std::string last = path_last_part(disc == "." ? current_folder() : disc);
    if (last == "." || last == "..") {
        return "";
    }
    size_t dot = last.rfind('.');
    return dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
}

int run_discs(const cli_options& o)
{
    batch_tally tally;
    int status = ST_OK;
    if (o.discs.size() <= 1) {
        status = run_one(o, &tally);
    } else {
        std::vector<std::string> folders;
        if (!folders_apart(o, &folders)) {
            return CLI_MISUSE;
        }
        status = run_several(o, folders, &tally);
    }
    tally.end();
    return status;
}
