// libFuzzer target: one movie file through dec_epk, which reads the file a
// window at a time and writes each voice as its chunks come, and through the
// whole-buffer gatherer kept beside the tests; any difference in the WAV
// files, the console bytes, the status or the name left fails.  Each side
// runs twice: on the file as listed, and on the file listed one byte longer
// than it is (cut short, as on a damaged disc).  The window is kept small,
// so that it moves over these small files as over a movie of the disc.
// Held against that batch too: the scan behind --list (epk_scan: the rate,
// the voices and their lengths, the failure and its reason, as the listing
// tells them), and each voice made alone (dec_epk_voice, as the page plays
// one): the batch's WAV file of that voice, or the batch's failure.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "disc/messages.h"
#include "extract/batch.h"
#include "extract/chunk.h"
#include "extract/epk_batch.h"
#include "extract/epk_scan.h"
#include "extract/failure.h"
#include "platform/platform.h"
#include "whole_epk.h"

namespace {

std::string g_scratch;  // everything this target makes lies below it
std::string g_movie;    // the movie file on the mapped drive
std::string g_out;      // the current folder, where the WAV files go
std::string g_console;  // standard output goes to this file
std::string g_told;     // standard error, while a reason is told

constexpr char k_movie_path[] = "f:\\E001.EPK";
constexpr size_t k_wav_head = 44;

void fail(const char* what)
{
    std::perror(what);
    std::abort();
}

void make_dir(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0) {
        fail(path.c_str());
    }
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of the flat folder `dir` by name, their bytes, each removed.
std::map<std::string, std::string> take_files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
                continue;
            }
            std::string p = dir + "/" + e->d_name;
            files[e->d_name] = read_all(p);
            unlink(p.c_str());
        }
        closedir(d);
    }
    return files;
}

void remove_scratch()
{
    if (g_scratch.empty() || chdir("/") != 0) {
        return;
    }
    take_files(g_out);
    rmdir(g_out.c_str());
    unlink(g_movie.c_str());
    unlink(g_console.c_str());
    unlink(g_told.c_str());
    unlink((g_scratch + "/prefix/dosdevices/f:").c_str());
    rmdir((g_scratch + "/prefix/dosdevices").c_str());
    rmdir((g_scratch + "/prefix").c_str());
    rmdir((g_scratch + "/disc").c_str());
    rmdir(g_scratch.c_str());
}

// What one side left: its status, its console bytes, the name, the WAV
// files, and the reason that the batch would tell for a failure.
struct outcome {
    int status;
    std::string console;
    std::string name;
    std::map<std::string, std::string> files;
    std::string reason;
};

// The line that failure_tell gives for the movie file, on standard error.
std::string told_reason()
{
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* f = std::fopen(g_told.c_str(), "w");
    if (saved < 0 || !f || dup2(fileno(f), 2) < 0) {
        fail(g_told.c_str());
    }
    std::fclose(f);
    failure_tell("E001.EPK");
    std::fflush(stderr);
    if (dup2(saved, 2) < 0) {
        fail("dup2");
    }
    close(saved);
    return read_all(g_told);
}

[[noreturn]] void disagree(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

template <typename Convert>
outcome run_side(Convert convert, uint64_t listed)
{
    std::fflush(stdout);
    if (ftruncate(fileno(stdout), 0) != 0) {
        fail("ftruncate");
    }
    std::rewind(stdout);
    char path[BATCH_PATH_SIZE] = "f:\\";
    char name[260] = "E001.EPK";
    failure_forget();
    outcome o;
    o.status = convert(path, name, listed);
    std::fflush(stdout);
    o.console = read_all(g_console);
    o.name = name;
    o.files = take_files(g_out);
    o.reason = o.status == ST_OK ? "" : told_reason();
    failure_forget();
    return o;
}

std::string voice_name(size_t k)
{
    char name[32];
    std::snprintf(name, sizeof name, "E001_%02zu.WAV", k);
    return name;
}

// The line of standard error for `why`, English or a reason of the table, in
// the English that the runs here tell.
std::string reason_line(const std::string& why)
{
    return "orum-voice: E001.EPK: " + reason_text(why, msg_lang::en) + "\n";
}

uint32_t wav_rate(const std::string& wav)
{
    return wav.size() < 28 ? 0
                           : uint32_t{static_cast<uint8_t>(wav[24])} |
                                 uint32_t{static_cast<uint8_t>(wav[25])} << 8 |
                                 uint32_t{static_cast<uint8_t>(wav[26])} << 16 |
                                 uint32_t{static_cast<uint8_t>(wav[27])} << 24;
}

// What the scan of the file says the batch does: the voices it writes (all
// before the first one it cannot), and why it fails, "" when it does not.
struct scan_says {
    size_t written = 0;
    std::string reason;
};

scan_says what_the_scan_says(const epk_voices& found)
{
    scan_says says;
    const std::vector<uint64_t>& lengths = found.lengths;
    if (lengths.empty()) {
        says.reason = reason_line("no voice in this movie file");
        return says;
    }
    while (says.written < lengths.size() && lengths[says.written] >= 2 && found.rate != 0) {
        ++says.written;
    }
    if (says.written < lengths.size()) {
        says.reason = lengths[says.written] < 2
                          ? reason_line("no whole sample for " + voice_name(says.written + 1))
                          : reason_line("its sample rate is 0");
    }
    return says;
}

// The scan behind --list against the batch's outcome for the file listed
// as `listed` bytes: the same failure, or the voices that the batch wrote,
// each as long as the scan says, at its rate.  Gives the scan's status, and
// what it found in `found`.
int check_scan(uint64_t listed, const outcome& batch, epk_voices* out)
{
    epk_voices& found = *out;
    const int status = epk_scan(k_movie_path, listed, &found);
    if (status != ST_OK) {
        const char* why = file_last_reason();
        const std::string reason = reason_line(status == ST_NO_MEMORY ? "the file is empty"
                                               : *why                 ? why
                                                                      : "the file cannot be read");
        if (batch.status == ST_OK || !batch.files.empty() || batch.reason != reason ||
            (status == ST_NO_MEMORY) != (batch.status == ST_NO_MEMORY)) {
            disagree("scan status " + std::to_string(status) + " (" + reason + "), batch " +
                     std::to_string(batch.status) + " (" + batch.reason + ")");
        }
        return status;
    }
    const scan_says says = what_the_scan_says(found);
    if ((batch.status == ST_OK) != says.reason.empty() || batch.reason != says.reason) {
        disagree("scan: " + std::to_string(found.lengths.size()) + " voices, reason \"" +
                 says.reason + "\"; batch status " + std::to_string(batch.status) + ", reason \"" +
                 batch.reason + "\"");
    }
    if (batch.files.size() != says.written) {
        disagree("scan: " + std::to_string(says.written) + " WAV files, batch " +
                 std::to_string(batch.files.size()));
    }
    for (size_t k = 1; k <= says.written; ++k) {
        const auto wav = batch.files.find(voice_name(k));
        const uint64_t len = found.lengths[k - 1];
        if (wav == batch.files.end() || wav->second.size() != k_wav_head + len / 2 * 2 ||
            wav_rate(wav->second) != found.rate) {
            disagree("scan: " + voice_name(k) + " of " + std::to_string(len) + " sample bytes at " +
                     std::to_string(found.rate) + ", not the batch's");
        }
    }
    return status;
}

// The `k`-th voice of the movie file listed as `listed` bytes, made alone.
outcome one_voice(size_t k, uint64_t listed)
{
    return run_side(
        [k](char* path, char* name, uint64_t size) {
            return dec_epk_voice(path, name, size, static_cast<int>(k));
        },
        listed);
}

// Each voice made alone, and the one after the last: the batch's WAV file
// of it and its console line; past what the batch wrote, the failure that
// the scan tells, or a file as long as the scan says.  A file that the scan
// could not read (`scanned` not ST_OK) fails as the batch did.
void check_one_voices(uint64_t listed, const outcome& batch, int scanned, const epk_voices& found)
{
    if (scanned != ST_OK) {
        const outcome one = one_voice(1, listed);
        if (one.status != batch.status || !one.files.empty() || one.reason != batch.reason ||
            one.name != batch.name) {
            disagree("voice 1 alone: status " + std::to_string(one.status) + " " + one.reason +
                     ", batch " + std::to_string(batch.status) + " " + batch.reason);
        }
        return;
    }
    const size_t count = found.lengths.size();
    const scan_says says = what_the_scan_says(found);
    for (size_t k = 1; k <= count + 1; ++k) {
        const outcome one = one_voice(k, listed);
        const std::string wav = voice_name(k);
        const std::string why = "voice " + std::to_string(k) + " alone: ";
        if (one.name != batch.name) {
            disagree(why + "name " + one.name + ", batch " + batch.name);
        }
        if (k <= says.written) {
            if (one.status != ST_OK || one.files.size() != 1 || !one.files.count(wav) ||
                one.files.at(wav) != batch.files.at(wav) ||
                batch.console.find(one.console) == std::string::npos) {
                disagree(why + "not the batch's " + wav);
            }
            continue;
        }
        std::string reason;
        if (k == count + 1) {
            const std::string of = " in this movie file of " + std::to_string(count) +
                                   (count == 1 ? " voice" : " voices");
            reason = reason_line(count == 0 ? "no voice in this movie file"
                                            : "no voice " + std::to_string(k) + of);
        } else if (found.lengths[k - 1] < 2) {
            reason = reason_line("no whole sample for " + wav);
        } else if (found.rate == 0) {
            reason = reason_line("its sample rate is 0");
        }
        if (!reason.empty()) {
            if (one.status == ST_OK || !one.files.empty() || one.reason != reason) {
                disagree(why + "status " + std::to_string(one.status) + " \"" + one.reason +
                         "\", not \"" + reason + "\"");
            }
            continue;
        }
        // A voice after the one that stopped the batch: as long as scanned.
        if (one.status != ST_OK || one.files.size() != 1 || !one.files.count(wav) ||
            one.files.at(wav).size() != k_wav_head + found.lengths[k - 1] / 2 * 2) {
            disagree(why + "not as long as the scan says");
        }
    }
}

void compare(uint64_t listed)
{
    outcome streamed = run_side(dec_epk, listed);
    outcome whole = run_side(whole_dec_epk, listed);
    if (streamed.status != whole.status) {
        std::fprintf(stderr, "status %d, whole-buffer %d\n", streamed.status, whole.status);
        std::abort();
    }
    if (streamed.console != whole.console) {
        std::fprintf(stderr, "console differs:\n%s\n-- whole-buffer:\n%s\n",
                     streamed.console.c_str(), whole.console.c_str());
        std::abort();
    }
    if (streamed.name != whole.name) {
        std::fprintf(stderr, "name %s, whole-buffer %s\n", streamed.name.c_str(),
                     whole.name.c_str());
        std::abort();
    }
    if (streamed.files != whole.files) {
        std::fprintf(stderr, "WAV files differ: %zu against %zu\n", streamed.files.size(),
                     whole.files.size());
        std::abort();
    }
    epk_voices found;
    const int scanned = check_scan(listed, streamed, &found);
    check_one_voices(listed, streamed, scanned, found);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orum-fuzz-XXXXXX";
    if (!mkdtemp(&templ[0])) {
        fail("mkdtemp");
    }
    g_scratch = templ;
    std::atexit(remove_scratch);
    make_dir(g_scratch + "/disc");
    make_dir(g_scratch + "/prefix");
    make_dir(g_scratch + "/prefix/dosdevices");
    if (symlink((g_scratch + "/disc").c_str(), (g_scratch + "/prefix/dosdevices/f:").c_str()) !=
        0) {
        fail("symlink");
    }
    setenv("WINEPREFIX", (g_scratch + "/prefix").c_str(), 1);
    g_movie = g_scratch + "/disc/E001.EPK";
    g_out = g_scratch + "/out";
    g_console = g_scratch + "/console";
    g_told = g_scratch + "/told";
    make_dir(g_out);
    if (chdir(g_out.c_str()) != 0) {
        fail("chdir");
    }
    if (!std::freopen(g_console.c_str(), "w+", stdout)) {
        fail(g_console.c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(g_movie.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        fail(g_movie.c_str());
    }
    // A window of a few chunks, another for each input, so that it moves
    // over the file many times and its edges fall everywhere.
    epk_window_max = CHUNK_HEADER_SIZE + HEAD_PAYLOAD + (size * 7919) % 8192;
    compare(uint64_t{size});
    compare(uint64_t{size} + 1);
    return 0;
}
