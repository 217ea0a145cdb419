#include "extract/batch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "disc/disc.h"
#include "disc/messages.h"
#include "extract/failure.h"
#include "platform/platform.h"
#include "util/fread_chk.h"
#include "util/status.h"
#include "util/tell.h"
#include "util/wav.h"

namespace {

// The reason the system gave for the last read or write of a file, else
// `otherwise`.
std::string system_reason(msg otherwise)
{
    const char* why = file_last_reason();
    return *why ? why : reason_of(otherwise);
}

}  // namespace

void make_pattern(batch_path* path, char drive, const char* wildcard)
{
    // NOLINTNEXTLINE(cert-err33-c): the wildcards are the tool's own and short
    std::snprintf(path->text, sizeof path->text, "%c:\\%s", drive, wildcard);
}

void cut_to_root(batch_path* path)
{
    path->text[3] = '\0';
}

void append_name(char* path, const char* name)
{
    size_t used = std::strlen(path);
    size_t room = BATCH_PATH_SIZE - 1 - used;
    size_t n = std::strlen(name);
    if (n > room) {
        n = room;
    }
    std::memcpy(path + used, name, n);
    path[used + n] = '\0';
}

bool report_result(int status, const char* tag, const char* name)
{
    bool failed = errormes(status, tag) != 0;
    con_text(failed ? "Failure > " : "Success > ");
    con_data(name);
    con_text("\n\n");
    con_flush();
    if (failed) {
        failure_tell(name);
    }
    return failed;
}

int read_piece(in_reading& file, const char* name, uint64_t at, uint8_t* buf, size_t n)
{
    int status = fread_chk(file, buf, 0, static_cast<int32_t>(n), at);
    if (errormes(status, "fread_chk") == 0) {
        return ST_OK;
    }
    if (status == ST_READ_FAIL) {
        failure_note(name, system_reason(msg::file_short));
    } else {  // not opened, or no memory to read it by: the platform tells which
        failure_note(name, system_reason(msg::file_no_open));
    }
    return ST_FAILED;
}

int read_start(in_reading& file, const char* name, uint64_t size, uint8_t* buf, size_t n)
{
    if (read_piece(file, name, 0, buf, n) != ST_OK) {
        return ST_FAILED;
    }
    uint8_t last = 0;
    return size > n ? read_piece(file, name, size - 1, &last, 1) : ST_OK;
}

int end_samples(wav_writer& wav, const char* source, const char* out_name, uint64_t len)
{
    if (len / 2 == 0) {
        errormes(ST_BAD_ARG, "x_endian");
        failure_note(source, reason_of(msg::batch_no_sample, {shown(out_name)}));
        return ST_FAILED;
    }
    int status = wav.finish(len);
    if (errormes(status, "wav_out") == 0) {
        return ST_OK;
    }
    if (status == ST_WRITE_FAIL) {
        failure_note(out_name, wav.reason().empty() ? reason_of(msg::file_no_write) : wav.reason());
    } else {  // the samples are there: only the rate can be refused
        failure_note(source, reason_of(msg::batch_rate_zero));
    }
    return ST_FAILED;
}

void note_if_folder(const find_entry& entry)
{
    failure_forget();
    if (entry.folder) {
        failure_note(entry.name, reason_of(msg::file_is_folder));
    }
}

void note_no_memory(const char* name, uint64_t size, size_t room)
{
    if (size == 0) {
        failure_note(name, reason_of(msg::batch_empty));
    } else {
        failure_note(name, no_memory_reason(room));
    }
}

int worse_status(int a, int b)
{
    if (a == BATCH_STOPPED || b == BATCH_STOPPED) {
        return BATCH_STOPPED;
    }
    return a == BATCH_FILES_FAILED || b == BATCH_FILES_FAILED ? BATCH_FILES_FAILED : ST_OK;
}

int batch_tally::end() const
{
    if (failed_ == 0) {
        return ST_OK;
    }
    tell(reason_of(files_ == 1 ? msg::batch_failed_one : msg::batch_failed_many,
                   {std::to_string(failed_), std::to_string(files_)}));
    return BATCH_FILES_FAILED;
}

void hint_no_file(char drive, const char* wildcard)
{
    hint_no_file(drive, {wildcard}, reason_of(msg::batch_files_of, {wildcard}));
}

void hint_no_file(char drive, std::initializer_list<const char*> wildcards, const std::string& what)
{
    if (hint_told()) {  // the dialogue has shown the way out already
        return;
    }
    std::string absent = drive_absent(drive);
    if (!absent.empty()) {
        tell_hint(absent);
        return;
    }
    const std::string root = disc_shown(drive);
    folder_below below;  // the first that holds any, with all that it holds
    bool found = false;
    for (const char* wildcard : wildcards) {
        folder_below in;
        if (find_below_root(drive, wildcard, &in) && (!found || in.name == below.name)) {
            in.count += found ? below.count : 0;
            below = in;
            found = true;
        }
    }
    if (!found) {
        tell_hint(reason_of(msg::batch_hint_none, {what, root}));
        return;
    }
    const std::string folder = shown(below.name);
    const std::string count = std::to_string(below.count);
    std::string path = disc_subfolder_path(drive, below.name);
    if (path.empty()) {
        tell_hint(reason_of(msg::batch_hint_copy_out, {what, root, folder, count}));
    } else {
        tell_hint(reason_of(msg::batch_hint_name_it,
                            {what, root, folder, count, shown_name(hint_command(path))}));
    }
}

bool only_fits(const batch_disc& disc, const char* kind, msg not_kind)
{
    if (!disc.only || find_matches(kind, disc.only->name)) {
        return true;
    }
    errormes(ST_NO_FILE, nullptr);
    tell(shown(disc.only->name) + ": " + reason_of(not_kind, {kind}));
    return false;
}
