// What the page's worker calls: the command line, and one voice file of the
// disc converted on its own, so that a player can hear it before saving
// them all.  Both may wait for the picked files' bytes with the stack
// unwound, so the worker calls them as asynchronous functions.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/cli.h"
#include "extract/batch.h"
#include "extract/epk_batch.h"
#include "extract/find_handle.h"
#include "extract/pcm_batch.h"
#include "platform/platform.h"
#include "util/status.h"

// Runs the command line whose `count` arguments follow one another at
// `packed`, each ended by a zero byte; its exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int orum_cli(const char* packed, int count)
{
    std::vector<std::string> args;
    for (int k = 0; k < count; ++k, packed += std::strlen(packed) + 1) {
        args.emplace_back(packed);
    }
    catch_stop();
    return run_cli(args);
}

// Converts the file `name` of the root of `disc` (a folder or a rip of the
// picked files) as its batch does: a PCM file at `rate` when `voice` is 0,
// else the `voice`-th voice (from 1) of a movie file alone; the WAV goes to
// the page.  Returns ST_OK or the failure's status, with its line and
// reason given as the batch gives them.
extern "C" EMSCRIPTEN_KEEPALIVE int orum_convert_one(const char* disc, const char* name, int voice,
                                                     int rate)
{
    char letter = 'D';
    std::string why;
    if (!disc_select(disc, &letter, &why)) {
        con_error(("orum-voice: " + why + "\n").c_str());
        return ST_FAILED;
    }
    batch_path path;
    make_pattern(&path, letter, name);
    find_entry entry;
    find_handle search(path.text, &entry);
    if (!search) {
        return errormes(ST_NO_FILE, nullptr);
    }
    cut_to_root(&path);
    note_if_folder(entry);
    const int status = voice > 0 ? dec_epk_voice(path.text, entry.name, entry.size, voice)
                                 : dec_pcm(path.text, entry.name, entry.size,
                                           static_cast<uint32_t>(rate));
    report_result(status, voice > 0 ? "dec_epk" : "dec_pcm", entry.name);
    return status;
}
