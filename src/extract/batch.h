// What both batches share: the path buffer that holds first the search
// pattern and then, file by file, the drive root and the file's name; the
// loop over the files found; reading a file in pieces and ending its WAV file;
// the result line printed for each file, with the reason of a failure and
// the count of failures on standard error.
#ifndef ORUM_BATCH_H
#define ORUM_BATCH_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "disc/messages.h"
#include "extract/failure.h"
#include "extract/find_handle.h"
#include "platform/platform.h"
#include "util/status.h"
#include "util/wav.h"

// The status of a batch that ran and in which at least one file failed.
constexpr int BATCH_FILES_FAILED = 1;

// The status of a batch that stopped before its files: the disc could not
// be searched, held no file of its kind, or an answer was refused.
constexpr int BATCH_STOPPED = ST_FAILED;

// The worse of two batch statuses: stopped, then files failed, then ST_OK.
int worse_status(int a, int b);

// The disc that a batch runs on: the drive letter, and when one voice file
// was named as the disc, that file alone (as the search gives it).
struct batch_disc {
    char drive = 0;
    const find_entry* only = nullptr;
};

// The drive root (3 bytes), a found name (up to 259) and the zero.
constexpr size_t BATCH_PATH_SIZE = 3 + 259 + 1;

struct batch_path {
    char text[BATCH_PATH_SIZE];
};

// "X:\WILDCARD" with the drive letter as typed.
void make_pattern(batch_path* path, char drive, const char* wildcard);

// Back to the drive root "X:\".
void cut_to_root(batch_path* path);

// Appends `name` to the drive root in `path`, a buffer of BATCH_PATH_SIZE
// bytes; a name that would not fit is cut short.
void append_name(char* path, const char* name);

// Reports `status` under `tag` and prints "Success > NAME" or
// "Failure > NAME", then flushes, so that each line shows as its file ends;
// a failure's reason follows on standard error.  True when the file failed.
bool report_result(int status, const char* tag, const char* name);

// Reads the `n` bytes from byte `at` of the disc's file `name`, held open in
// `file` for its whole walk, all of which it is listed to hold.  Returns
// ST_OK or ST_FAILED (already reported under "fread_chk", and its reason
// noted).
int read_piece(in_reading& file, const char* name, uint64_t at, uint8_t* buf, size_t n);

// Reads the first `n` bytes of the file into `buf` and, when it is listed
// longer, its last byte too: a file cut short fails here, as it did when it
// was read whole, before anything is written.  ST_OK or ST_FAILED.
int read_start(in_reading& file, const char* name, uint64_t size, uint8_t* buf, size_t n);

// Ends the WAV file `out_name` of `len` sample bytes that `wav` has written
// from the disc's file `source`.  Returns ST_OK or ST_FAILED (already
// reported, and its reason noted under `source`, or under `out_name` when
// the write failed); a file without a whole sample is not written.
int end_samples(wav_writer& wav, const char* source, const char* out_name, uint64_t len);

// Forgets the note of the file before; notes, for the failure that follows,
// that `entry` is a folder.
void note_if_folder(const find_entry& entry);

// Notes that `name`, of `size` bytes as listed, could not be given a buffer
// of `room` bytes to read it by.
void note_no_memory(const char* name, uint64_t size, size_t room);

// The count of the files converted and of those that failed, over one
// batch or over a whole run of several.
class batch_tally {
public:
    void count(bool failed)
    {
        ++files_;
        failed_ += failed ? 1 : 0;
    }
    void add(const batch_tally& other)
    {
        files_ += other.files_;
        failed_ += other.failed_;
    }
    unsigned long files() const { return files_; }
    unsigned long failed() const { return failed_; }
    // ST_OK, or BATCH_FILES_FAILED when a file failed.
    int status() const { return failed_ == 0 ? ST_OK : BATCH_FILES_FAILED; }
    // Tells how many files failed, if any, and gives status().
    int end() const;

private:
    unsigned long files_ = 0;
    unsigned long failed_ = 0;
};

// Tells on standard error why a search of `wildcard` on `drive` found
// nothing, where the system or the disc shows why, and the way out.
void hint_no_file(char drive, const char* wildcard);

// The same for a search of each of `wildcards` in turn, the files sought
// named as `what` ("voice file (E???.EPK, *.PCM)").
void hint_no_file(char drive, std::initializer_list<const char*> wildcards,
                  const std::string& what);

// True when `disc` is a whole disc, or its one file is of the kind that
// `kind` ("*.PCM") finds; else reports that nothing matches and tells that
// the file is no `what`.
bool only_fits(const batch_disc& disc, const char* kind, msg not_kind);

// Runs `convert(path, name, size)` for every file of the disc root that
// matches `wildcard` (or for the one file of `disc`) and prints each result
// under `tag`; `opening`, if given, is printed once a file is found.  Each
// file is counted in `tally`.  Returns ST_OK when every file was converted,
// BATCH_FILES_FAILED when one failed, BATCH_STOPPED (reported) when nothing
// matches.
template <typename Convert>
int for_each_disc_file(const batch_disc& disc, const char* wildcard, const char* tag,
                       const char* opening, batch_tally* tally, Convert convert)
{
    batch_path path;
    make_pattern(&path, disc.drive, wildcard);
    find_entry entry;
    find_handle search(disc.only ? nullptr : path.text, &entry);
    if (disc.only) {
        entry = *disc.only;
    } else if (!search) {
        errormes(ST_NO_FILE, nullptr);
        hint_no_file(disc.drive, wildcard);
        return BATCH_STOPPED;
    }
    if (opening) {
        con_text(opening);
    }
    batch_tally mine;
    do {
        cut_to_root(&path);
        note_if_folder(entry);
        int status = convert(path.text, entry.name, entry.size);
        mine.count(report_result(status, tag, entry.name));
    } while (!disc.only && search.next(&entry));
    tally->add(mine);
    return mine.status();
}

#endif
