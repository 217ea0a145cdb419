#include "extract/run.h"

#include "extract/epk_batch.h"
#include "extract/pcm_batch.h"
#include "platform/platform.h"

namespace {

// Whether the batch that finds files by `kind` has anything to do on `disc`.
bool batch_wanted(const batch_disc& disc, batch_choice choice, batch_choice mine, const char* kind)
{
    if (choice != batch_choice::both) {
        return choice == mine;
    }
    return !disc.only || find_matches(kind, disc.only->name);
}

}  // namespace

int run_batches(const batch_disc& disc, batch_choice choice, uint32_t rate, batch_tally* tally)
{
    int status = ST_OK;
    bool movies = batch_wanted(disc, choice, batch_choice::movie, "*.EPK");
    bool pcm = batch_wanted(disc, choice, batch_choice::pcm, "*.PCM");
    if (movies) {
        status = worse_status(status, dec_epk_all(disc, tally));
    }
    if (pcm) {
        status = worse_status(status, pcm_batch(disc, rate, tally));
    }
    return status;
}
