// The readers of the rip formats behind disc_load, one file each, and the
// few pieces that they share.  Only src/disc/ includes this.
#ifndef ORUM_DISC_FORMATS_H
#define ORUM_DISC_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "disc/disc.h"

namespace disc_formats {

// A descriptor (a sheet, a control file) larger than this is none.
constexpr uint64_t k_descriptor_max = uint64_t{1} << 20;

// The sectors of the first track of a disc start at 00:02:00: a kept
// pregap is 150 sectors long, and a sector header's address is 150 ahead
// of the block address.
constexpr uint32_t k_pregap_sectors = 150;

// The sectors between two sessions that no image holds and no sheet lists:
// the lead-out of the one (6,750), the lead-in of the next (4,500) and its
// first track's pregap (150).
constexpr uint32_t k_session_gap = 6750 + 4500 + k_pregap_sectors;

// The file named, as the readers see it.
struct input {
    disc_source src;
    std::string name;  // as the user gave it
    disc_beside beside;
    unsigned char head[64];  // its first bytes, zeros after its end
    size_t head_len;
};

// Reads the first bytes of `in->src` into its head; false on a read error.
bool read_head(input* in);

// What a reader makes of a file: not its kind; its volume, read; or its
// kind, but damaged or refused (the reason is set).
enum class verdict { not_mine, read, failed };

using reader = verdict (*)(const input& in, disc_volume* out, std::string* why);

verdict read_refused(const input& in, disc_volume* out, std::string* why);  // refused.cpp
verdict read_ecm(const input& in, disc_volume* out, std::string* why);      // ecm.cpp
verdict read_sub(const input& in, disc_volume* out, std::string* why);      // ccd.cpp
verdict read_ccd(const input& in, disc_volume* out, std::string* why);      // ccd.cpp
verdict read_mds(const input& in, disc_volume* out, std::string* why);      // mds.cpp
verdict read_nrg(const input& in, disc_volume* out, std::string* why);      // nrg.cpp
verdict read_toc(const input& in, disc_volume* out, std::string* why);      // toc.cpp
verdict read_cue(const input& in, disc_volume* out, std::string* why);      // cue.cpp
verdict read_session(const input& in, disc_volume* out, std::string* why);  // load.cpp
verdict read_plain(const input& in, disc_volume* out, std::string* why);    // load.cpp
verdict read_pregap(const input& in, disc_volume* out, std::string* why);   // load.cpp

// The bytes that the index of the ECM image serving `src` takes (0 for any
// other source): the tests hold it to its bound.
size_t ecm_index_bytes(const disc_source& src);

// Reads exactly `n` bytes from byte `at`, or nothing when they do not all
// lie inside the image.
bool read_exact(const disc_source& src, uint64_t at, void* buf, size_t n);

// The user-data offset of a raw sector from its header: 16 (Mode 1), 24
// (Mode 2 Form 1), or 0 when the sector is neither.
uint32_t raw_data_offset(const unsigned char* sector);

// Appends the code point `c` to `s` as UTF-8.
void put_utf8(std::string& s, uint32_t c);

// The whole of a small text file (a sheet, a control file): false when it
// is larger than k_descriptor_max, cannot be read or holds a zero byte.
bool read_text(const disc_source& src, std::string* text);

// The disc's block address that the header of the raw sector at byte `at`
// gives (its minutes, seconds and frames in BCD, less 150); false when
// there is no sync pattern or no valid address there.
bool raw_sector_lba(const disc_source& src, uint64_t at, uint32_t* lba);

// Opens the volume of a data track in `src`: for raw sectors the user-data
// offset is taken from the sectors themselves where they tell it, and the
// track's block address from the header of its first sector (which holds
// more than a descriptor's word); a volume whose addresses count from the
// track's own start is read as such.
bool open_track(const disc_source& src, disc_layout layout, disc_volume* out, std::string* why);

// The same for a track in the file `name` (as a descriptor writes it)
// beside the one named; a reason then starts with that name.
bool open_beside(const input& in, const std::string& name, const disc_layout& layout,
                 disc_volume* out, std::string* why);

// The last part of a path (after its last '/' or '\'), without its
// extension: "rips/Game.ccd" gives "Game".
std::string base_name(const std::string& path);

// True when `name` ends with `ext` (".sub"), ASCII letters of either case.
bool has_extension(const std::string& name, const char* ext);

// ASCII case-free comparison of a word with an upper-case keyword.
bool same_word(const std::string& word, const char* keyword);

// Little- and big-endian numbers from bytes.
uint16_t get_u16le(const unsigned char* p);
uint32_t get_u32le(const unsigned char* p);
uint64_t get_u64le(const unsigned char* p);
uint32_t get_u32be(const unsigned char* p);
uint64_t get_u64be(const unsigned char* p);

}  // namespace disc_formats

#endif
