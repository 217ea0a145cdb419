// The kinds of file that are known by their content but not read: packed or
// compressed images and archives.  Each gets one plain line that says what
// it is and what to do with it, before any other reader has its say.
#include <cstring>

#include "disc/formats.h"

namespace disc_formats {

namespace {

// A mark at byte 0 and what to tell of it; "NAME" in the text stands for
// the file's name as the user gave it, "SHEET" for the sheet that a
// converter is to write beside it.
struct mark {
    const char* bytes;
    size_t len;
    const char* reason;
};

constexpr char k_archive[] = "an archive; unpack it first";

constexpr mark k_marks[] = {
    {"MComprHD", 8, "a CHD image; convert it with: chdman extractcd -i NAME -o SHEET"},
    {"IsZ!", 4, "an ISZ image (a compressed ISO); convert it to an ISO first"},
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

// The reason with NAME and SHEET filled in, in one pass over its text, so
// that a name which itself holds those words stays as it is.
std::string with_name(const char* reason, const std::string& name)
{
    std::string out;
    for (const char* p = reason; *p;) {
        if (std::strncmp(p, "NAME", 4) == 0) {
            out += command_word(name);
            p += 4;
        } else if (std::strncmp(p, "SHEET", 5) == 0) {
            out += command_word(sheet_for(name));
            p += 5;
        } else {
            out += *p++;
        }
    }
    return out;
}

}  // namespace

verdict read_refused(const input& in, disc_volume*, std::string* why)
{
    for (const mark& m : k_marks) {
        if (in.head_len >= m.len && std::memcmp(in.head, m.bytes, m.len) == 0) {
            *why = with_name(m.reason, shown_name(in.name));
            return verdict::failed;
        }
    }
    if (is_locked_descriptor(in)) {
        *why = "an encrypted or compressed Media Descriptor (version 2 or later); "
               "name its .mdf image, or convert the rip to an ISO";
        return verdict::failed;
    }
    if (is_discjuggler(in.src)) {
        *why = "a DiscJuggler image; convert it to an ISO or a BIN/CUE first";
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
