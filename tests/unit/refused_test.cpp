// The kinds of file that are told by their content and refused with a
// plain way out, before any other reader speaks.
#include <gtest/gtest.h>

#include <string>

#include "disc/disc.h"
#include "disc_images.h"

namespace {

using namespace disc_fixture;

bytes starting(const std::string& mark, size_t size = 4096)
{
    bytes b(size, 0);
    std::copy(mark.begin(), mark.end(), b.begin());
    return b;
}

// A DiscJuggler image: its version and the place of its header in the last
// eight bytes.
bytes discjuggler(uint32_t version, uint32_t header)
{
    bytes b(8192, 0);
    for (int i = 0; i < 4; ++i) {
        b[b.size() - 8 + i] = static_cast<uint8_t>(version >> (8 * i));
        b[b.size() - 4 + i] = static_cast<uint8_t>(header >> (8 * i));
    }
    return b;
}

const char k_archive[] = "an archive; unpack it first";

TEST(Refused, EachKindGetsItsWayOut)
{
    bytes locked = starting("MEDIA DESCRIPTOR\x02\x00", 1000);
    const struct {
        const char* what;
        bytes file;
        const char* name;
        std::string why;
    } cases[] = {
        {"chd", starting("MComprHD"), "game.chd",
         "a CHD image; convert it with: chdman extractcd -i game.chd -o game.cue"},
        {"chd, a name with a space", starting("MComprHD"), "rips/Game 1.chd",
         "a CHD image; convert it with: chdman extractcd -i \"rips/Game 1.chd\" -o "
         "\"rips/Game 1.cue\""},
        {"chd without an extension", starting("MComprHD"), "rips.v2/GAME",
         "a CHD image; convert it with: chdman extractcd -i rips.v2/GAME -o rips.v2/GAME.cue"},
        {"chd named as a sheet", starting("MComprHD"), "rips/Game.CUE",
         "a CHD image; convert it with: chdman extractcd -i rips/Game.CUE -o rips/Game-disc.cue"},
        {"chd whose name holds the words filled in", starting("MComprHD"), "NAME-SHEET.chd",
         "a CHD image; convert it with: chdman extractcd -i NAME-SHEET.chd -o NAME-SHEET.cue"},
        {"ecm, damaged", starting(std::string("ECM\0", 4)), "game.bin.ecm",
         "a damaged ECM image: it ends before its last record"},
        {"isz", starting("IsZ!"), "game.isz",
         "an ISZ image (a compressed ISO); convert it to an ISO first"},
        {"zip", starting("PK\x03\x04"), "game.zip", k_archive},
        {"empty zip", starting("PK\x05\x06"), "game.zip", k_archive},
        {"spanned zip", starting("PK\x07\x08"), "game.zip", k_archive},
        {"7z", starting("7z\xBC\xAF\x27\x1C"), "game.7z", k_archive},
        {"rar", starting("Rar!\x1A\x07\x01"), "game.rar", k_archive},
        {"gzip", starting("\x1F\x8B\x08"), "game.iso.gz", k_archive},
        {"xz",
         starting(std::string("\xFD"
                              "7zXZ\0",
                              6)),
         "game.iso.xz", k_archive},
        {"zstd", starting("\x28\xB5\x2F\xFD"), "game.iso.zst", k_archive},
        {"media descriptor 2", locked, "game.mds",
         "an encrypted or compressed Media Descriptor (version 2 or later); name its .mdf image, "
         "or convert the rip to an ISO"},
        {"discjuggler 2", discjuggler(0x80000004u, 4000), "game.cdi",
         "a DiscJuggler image; convert it to an ISO or a BIN/CUE first"},
        {"discjuggler 3", discjuggler(0x80000005u, 100), "game.cdi",
         "a DiscJuggler image; convert it to an ISO or a BIN/CUE first"},
        {"discjuggler 3.5", discjuggler(0x80000006u, 8000), "game.cdi",
         "a DiscJuggler image; convert it to an ISO or a BIN/CUE first"},
        {"a name with control characters", starting("MComprHD"), "a\x1b[2J.chd",
         "a CHD image; convert it with: chdman extractcd -i \"a?[2J.chd\" -o \"a?[2J.cue\""},
    };
    for (const auto& c : cases) {
        memory_files beside;
        const opened o = load(c.file, c.name, beside);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.why, c.why) << c.what;
        EXPECT_TRUE(beside.asked().empty()) << c.what;
    }
}

TEST(Refused, NotWhatOnlyLooksAlike)
{
    const struct {
        const char* what;
        bytes file;
    } cases[] = {
        {"mark cut short", starting("MCompr", 6)},
        {"a mark not at the start", bytes{0, 'P', 'K', 3, 4, 0, 0, 0}},
        {"discjuggler version unknown", discjuggler(0x80000007u, 100)},
        {"discjuggler header past the end", discjuggler(0x80000004u, 9000)},
        {"discjuggler header in its own tail", discjuggler(0x80000004u, 8188)},
        {"discjuggler header at 0", discjuggler(0x80000004u, 0)},
        {"a tail alone", bytes{4, 0, 0, 0x80, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        memory_files beside;
        const opened o = load(c.file, "x.bin", beside);
        EXPECT_EQ(o.why, msg_template(msg::load_not_an_image, msg_lang::en)) << c.what;
    }
}

// The plain word comes first even where the bytes after the mark would
// pass for an image.
TEST(Refused, BeforeAnyOtherReader)
{
    bytes iso = voice_disc(true);
    std::copy_n("PK\x03\x04", 4, iso.begin());
    memory_files beside;
    EXPECT_EQ(load(iso, "game.iso", beside).why, k_archive);
}

}  // namespace
