// Reading a CD image without mounting it: the root directory of its ISO 9660
// file system (with the Joliet names where the image has them) and the files
// listed there, from an image of 2048-byte sectors or of raw 2352- or
// 2448-byte sectors (Mode 1, Mode 2 Form 1), found by content in the file
// named or through the descriptor that names its image (CUE sheet, CloneCD
// control file, Media Descriptor, Nero image, cdrdao table of contents).
// Only the root directory matters: the tool searches nothing else on a disc.
//
// No OS header here: the image's bytes come through the disc_source that
// the caller hands in (the platform's file in the tool, memory in the tests
// and the fuzzer).  Nothing is read outside the image, and a damaged image
// gives a reason, never a crash.
#ifndef ORUM_DISC_H
#define ORUM_DISC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where the image's bytes come from.
struct disc_source {
    void* ctx;
    // Copies up to `n` bytes from byte `at` of the image into `buf` and
    // returns how many it copied: fewer only at the end of the image or on
    // a read error.
    size_t (*read)(void* ctx, uint64_t at, void* buf, size_t n);
    uint64_t size;  // the image's size in bytes
    // A drive's own word for where the last session of its disc starts: a
    // block of 2048 bytes, at byte 2048 times it.  0 where nothing told it
    // (a file, a loop device, a disc of one session).
    uint32_t last_session = 0;
    // Why the last read came short, where the system said ("" where it
    // did not, or no function): the browser's reason on the page.
    std::string (*failure)(void* ctx) = nullptr;
};

// How the sectors of the data track lie in the image.  The ISO 9660
// addresses of a track that does not start the disc (a later session, or a
// data track after audio tracks) count from the start of the disc: block L
// lies at start + (L - first_lba) * sector_size, and a block before
// first_lba lies in one of the disc's earlier data tracks or in none.
struct disc_layout {
    uint64_t start;          // byte of the track's first sector
    uint32_t sector_size;    // 2048, 2336, 2352 or 2448
    uint32_t data_offset;    // the 2048 user bytes in a sector: 0, 8 (Mode 2 without its
                             // header), 16 (Mode 1) or 24 (Mode 2 Form 1)
    uint32_t first_lba = 0;  // the disc's block address of the track's first sector
};

constexpr uint32_t DISC_BLOCK = 2048;

// The largest root directory that is read; a larger one marks a damaged
// image.
constexpr uint32_t DISC_ROOT_MAX = uint32_t{16} << 20;

// One entry of the root directory.
struct disc_file {
    std::string name;  // Joliet: UTF-8; else the ISO name; ";1" and a bare final dot dropped
    uint32_t size;     // low 32 bits of the data length; 0 for a folder
    bool folder;
    bool readable;    // false for a multi-extent or interleaved file
    uint32_t extent;  // its first logical block
    uint32_t length;  // its data length in bytes
};

// A data track of the disc before the one whose volume is read, as an image
// that holds the whole disc keeps it: a later session's root lists the
// files of the earlier ones where they were written.
struct disc_track {
    disc_source src;      // the bytes of the file that holds it
    disc_layout layout;   // first_lba is its first block on the disc
    uint64_t blocks = 0;  // its length in blocks
};

// An opened image: its bytes, their layout and its root directory, in the
// order that the directory lists it ("." and ".." left out).  A block
// before the track read is looked for in the earlier data tracks; one that
// lies in none of them is not in the image.
struct disc_volume {
    disc_source src;
    disc_layout layout;
    bool joliet;  // the names are the Joliet ones
    std::vector<disc_file> root;
    std::vector<disc_track> earlier;  // by first block, all before layout.first_lba
    std::shared_ptr<void> keep;       // what serves `src`, where the reader made it (ECM)
    uint32_t volume_blocks = 0;       // its size in blocks from the disc's address 0, as its
                                      // primary descriptor gives it
};

// Tells from the content alone how the sectors lie in an image whose data
// track starts at byte `start`: 2048-byte sectors ("CD001" at byte 32769 of
// the track), or raw 2352- or 2448-byte sectors (the sync pattern 00 FF x10
// 00 opening the sectors, Mode 1 or Mode 2 Form 1 from the mode byte).
// False when it is none of these; `why` then says what was missing.
bool disc_probe(const disc_source& src, uint64_t start, disc_layout* out, std::string* why);

// Adds `track` to the earlier data tracks of `vol` where it lies wholly
// before the track read and overlaps none of them; false otherwise.
bool disc_add_earlier(disc_volume* vol, const disc_track& track);

// Reads the volume descriptors and the root directory: the Primary Volume
// Descriptor at block 16, and a Joliet Supplementary Volume Descriptor
// (escape sequence %/@, %/C or %/E) whose names are used when present.
// False with a reason (for `orum-voice: NAME: REASON`) when the image holds
// no readable volume or root directory.  The volume has no earlier tracks
// yet.
bool disc_open(const disc_source& src, const disc_layout& layout, disc_volume* out,
               std::string* why);

// Where the image ends before the end of a file of its root, and its volume
// shows that it is cut short: the reason that says so and by how much, for
// a line before the files are read; "" otherwise.
std::string disc_cut_short(const disc_volume& vol);

// Lists the folder `folder` of the root, one of `vol.root`, as the root is
// listed, with the names of the same kind; false with a reason when its
// records lie outside the image or it is too large.  Only to tell a person
// where the files are: the tool reads nothing below the root.
bool disc_list_folder(const disc_volume& vol, const disc_file& folder, std::vector<disc_file>* out,
                      std::string* why);

// Reads up to `n` bytes of `file` from byte `offset` of it into `buf`, only
// the user data of each sector; returns how many it read: fewer at the end
// of the file, or where the file's extent runs past the end of the image.
// Nothing where the buffer that raw sectors are read through cannot be
// had: `*no_room`, where given, is then its size in bytes (else 0), so
// that the caller can tell that memory ran short, not the image.
size_t disc_read(const disc_volume& vol, const disc_file& file, uint64_t offset, void* buf,
                 size_t n, size_t* no_room = nullptr);

// The files beside the one named, as a sheet or a descriptor names them:
// the platform opens them by its own rules (the file's folder, case, the
// sheet's encoding), the tests and the fuzzer from memory.
struct disc_beside {
    void* ctx;
    // Opens `name`, as written in the sheet or descriptor (or made from the
    // named file's own base name), beside the file named.  The source stays
    // valid as long as the caller's context does.  False with the reason.
    bool (*open)(void* ctx, const std::string& name, disc_source* out, std::string* why);
};

// Opens the file named `name` (as the user gave it), whatever kind of rip
// it is, told by its content: an image of the volume, or a descriptor whose
// image lies beside it; the data track of the last session that has one is
// read, and the earlier data tracks that the rip holds are kept for the
// blocks of theirs that its directories name.  A drive's disc is read from
// the session that `src.last_session` names where a volume starts there,
// the blocks before it kept as the earlier ones.  False with a reason (for
// `orum-voice: NAME: REASON`): a plain way out for the kinds that are known
// but not read (compressed images, archives), else what was missing.
bool disc_load(const disc_source& src, const std::string& name, const disc_beside& beside,
               disc_volume* out, std::string* why);

// A file that a CUE sheet names before the one of its data track.
struct cue_file {
    std::string name;
    uint32_t sector_size;     // that of its last track
    uint64_t last_frame = 0;  // where its last track starts: the frame and
    uint64_t last_byte = 0;   // the byte, the tracks before it each at its own size
};

// A data track of a CUE sheet before the one that is read.
struct cue_earlier {
    disc_layout layout;  // sector size, user-data offset and start in its file
    uint32_t session = 1;
    uint64_t position = 0;    // sectors into its file of its INDEX 01
    uint64_t silence = 0;     // PREGAP sectors before it
    uint64_t length = 0;      // sectors up to the next track in its file; 0: to its end
    size_t files_before = 0;  // its file: that many of the read track's files_before, or
                              // the read track's own when all of them
};

// The data track of a CUE sheet that is read: the first of the last session
// that has one.
struct cue_track {
    std::string file;       // as the sheet names it, relative to the sheet's folder
    disc_layout layout;     // sector size and user-data offset from its mode; start from INDEX 01
    uint32_t session = 1;   // from REM SESSION nn
    uint64_t position = 0;  // sectors into its file of its INDEX 01
    uint64_t silence = 0;   // PREGAP sectors before it, which no file holds
    uint64_t base = 0;      // sectors into the first file of the disc's address 0
    std::vector<cue_file> files_before;
    std::vector<cue_earlier> earlier;  // in the sheet's order
};

// Parses the text of a CUE sheet (CRLF or LF lines; quoted names with
// spaces; REM SESSION nn parting the sessions; CATALOG, TITLE and other
// lines skipped) and gives the first data track (TRACK nn MODE1/2048,
// MODE1/2352, MODE2/2336, MODE2/2352, MODE1/2448 or MODE2/2448) of its last session
// that has one.  False with a reason when the text is no sheet or the sheet
// has no data track.
bool cue_parse(const char* text, size_t len, cue_track* out, std::string* why);

// A name from outside (a sheet's FILE, a path, a name on the disc) as a
// reason may show it: a control character, which would move the cursor or
// retitle the terminal, as '?'.
std::string shown_name(std::string name);

// A name as a command line in a reason gives it: in double quotes where it
// holds anything but the letters, digits and marks that no shell (sh,
// cmd.exe) takes apart, so that the line can be pasted as it stands.
std::string command_word(const std::string& name);

#endif
