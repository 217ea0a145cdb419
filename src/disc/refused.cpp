// The kinds of file that are known by their content but not read: packed or
// compressed images and archives.  Each gets one plain line that says what
// it is and what to do with it, before any other reader has its say.
#include <cstring>

#include "disc/formats.h"
#include "disc/messages.h"

namespace disc_formats {

namespace {

// A mark at byte 0 and what to tell of it.
struct mark {
    const char* bytes;
    size_t len;
    msg reason;
};

constexpr msg k_archive = msg::refused_archive;

constexpr mark k_marks[] = {
    {"MComprHD", 8, msg::refused_chd},
    {"IsZ!", 4, msg::refused_isz},
    {"PK\x03\x04", 4, k_archive},          // ZIP
    {"PK\x05\x06", 4, k_archive},          // ZIP, empty
    {"PK\x07\x08", 4, k_archive},          // ZIP, spanned
    {"7z\xBC\xAF\x27\x1C", 6, k_archive},  // 7-Zip
    {"Rar!\x1A\x07", 6, k_archive},        // RAR 4 and 5
    {"\x1F\x8B\x08", 3, k_archive},        // gzip
    {"\xFD"
     "7zXZ\0",
     6, k_archive},                      // xz
    {"\x28\xB5\x2F\xFD", 4, k_archive},  // zstd
};

// DiscJuggler keeps its version and the place of its header in the last 8
// bytes, little-endian: 0x80000004 (2.0), 0x80000005 (3.0) or 0x80000006
// (3.5, whose offset counts back from the end).
bool is_discjuggler(const disc_source& src)
{
    unsigned char tail[8];
    if (src.size < 16 || !read_exact(src, src.size - 8, tail, sizeof tail)) {
        return false;
    }
    const uint32_t version = get_u32le(tail);
    const uint32_t header = get_u32le(tail + 4);
    return version >= 0x80000004u && version <= 0x80000006u && header != 0 && header < src.size - 8;
}

// A Media Descriptor of version 2 or later: its tables are encrypted, its
// image may be compressed.
bool is_locked_descriptor(const input& in)
{
    return in.head_len >= 17 && std::memcmp(in.head, "MEDIA DESCRIPTOR", 16) == 0 &&
           in.head[16] >= 2;
}

// The sheet beside `name`: its name with ".cue" in place of its extension
// ("game.chd" gives "game.cue"); a CHD that is itself named ".cue" gets
// "game-disc.cue", as chdman writes over no file.
std::string sheet_for(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t cut = name.find_last_of("/\\");
    const bool ext = dot != std::string::npos && dot > 0 &&
                     (cut == std::string::npos || dot > cut + 1);
    const std::string base = ext ? name.substr(0, dot) : name;
    return ext && has_extension(name, ".cue") ? base + "-disc.cue" : base + ".cue";
}

}  // namespace

verdict read_refused(const input& in, disc_volume*, std::string* why)
{
    for (const mark& m : k_marks) {
        if (in.head_len >= m.len && std::memcmp(in.head, m.bytes, m.len) == 0) {
            // A CHD's reason is the command that converts it: the file's
            // name as the user gave it, and the sheet to write beside it.
            const std::string name = shown_name(in.name);
            *why = reason_of(m.reason, {command_word(name), command_word(sheet_for(name))});
            return verdict::failed;
        }
    }
    if (is_locked_descriptor(in)) {
        *why = reason_of(msg::refused_locked_mds);
        return verdict::failed;
    }
    if (is_discjuggler(in.src)) {
        *why = reason_of(msg::refused_discjuggler);
        return verdict::failed;
    }
    return verdict::not_mine;
}

}  // namespace disc_formats

std::string command_word(const std::string& name)
{
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           (c != '\0' && std::strchr("._-/\\:+,=@", c) != nullptr);
        if (!plain) {
            return '"' + name + '"';
        }
    }
    return name;
}
