// The disc named on the command line, behind the drive paths of the batches.
// (The output folder is out_folder.cpp's, the hints when a search finds
// nothing hints.cpp's.)
//
// A folder or a drive of the system is searched and read by the system
// itself (posix/ and win32/ look up disc_folder()).  A rip is opened
// here once, read-only, with the files beside it that it names, its root
// directory read through the disc module, and every drive path then stands
// for that root: the search lists it with the wildcard rules of a folder,
// and a read goes through disc_read.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/platform.h"

namespace {

// The letter that the batches see, and so the one of the paths in their
// messages, when the disc is not a drive of its own.
constexpr char k_disc_letter = 'D';

struct file_closer {
    void operator()(os_file* f) const { os_close(f); }
};

// An image or a descriptor, open for reading, and its size.
struct open_file {
    std::unique_ptr<os_file, file_closer> handle;
    uint64_t size = 0;
};

// An entry of the image's root that the search cannot give, by its name on
// the disc (UTF-8), and why.
struct left_out_file {
    std::string name;
    std::string why;
};

struct opened_image {
    // The file named and the files beside it that it named: the volume
    // reads from one of them.
    std::string named;
    std::vector<open_file> files;
    disc_volume volume;
    std::vector<listed_file> listing;
    std::vector<left_out_file> left_out;
};

std::string g_folder;
std::unique_ptr<opened_image> g_image;
std::string g_named;  // the DISC as typed, a folder or an image

size_t read_source(void* ctx, uint64_t at, void* buf, size_t n)
{
    os_reason("");  // a short read that the system gives no reason for has none
    return os_read(static_cast<os_file*>(ctx), at, buf, n);
}

std::string read_failure(void*)
{
    return file_last_reason();
}

bool open_read(const std::string& path, open_file* out, std::string* why)
{
    out->handle.reset(os_open_read(path, &out->size, why));
    return out->handle != nullptr;
}

disc_source source_of(const open_file& f)
{
    return disc_source{f.handle.get(), read_source, f.size, 0, read_failure};
}

// The names of the root that the system can show; the others are left out.
void make_listing(opened_image* image)
{
    for (const disc_file& f : image->volume.root) {
        std::string name;
        std::string why;
        if (!os_listed_name(f.name, &name, &why)) {
            image->left_out.push_back({f.name, why});
        } else if (name.size() >= sizeof find_entry::name) {
            image->left_out.push_back({f.name, reason_of(msg::file_name_long)});
        } else {
            image->listing.push_back({name, &f});
        }
    }
}

// The image that a sheet's FILE names, as a path from the sheet's folder: a
// relative one is taken as written (os_file_beside follows it, or else
// takes its last part); one that starts at a root or a drive, as sheets
// written on another machine do ("C:\rips\GAME.BIN", "C:GAME.BIN"), stands
// for its last part beside the sheet.  "" when it names no file at all.
std::string image_below_sheet(const std::string& file)
{
    const bool drive = file.size() >= 2 && file[1] == ':';
    const bool rooted = drive || (!file.empty() && (file[0] == '/' || file[0] == '\\'));
    const std::vector<std::string> parts = name_parts(drive ? file.substr(2) : file);
    // A name that ends in a separator names a folder: a part put after it
    // stands alone.
    const bool folder_only = name_parts(file + "x").back() == "x";
    if (parts.empty() || folder_only || parts.back() == "..") {
        return "";
    }
    return rooted ? parts.back() : file;
}

// Opens a file that the named one names beside it, as the disc layer asks;
// the reason names the path that was tried.
bool open_beside(void* ctx, const std::string& name, disc_source* out, std::string* why)
{
    auto* image = static_cast<opened_image*>(ctx);
    const std::string file = image_below_sheet(name);
    if (file.empty()) {
        *why = reason_of(msg::platform_no_file_name);
        return false;
    }
    open_file f;
    const std::string path = os_file_beside(image->named, file);
    if (!open_read(path, &f, why)) {
        *why = shown_name(path) + ": " + *why;
        return false;
    }
    image->files.push_back(std::move(f));
    *out = source_of(image->files.back());
    return true;
}

// Tells once, before any file is read, that the image `path` is cut short
// where files of its root lie past its end: each of them fails, and this
// says why.
void tell_if_cut_short(const std::string& path, const disc_volume& volume)
{
    const std::string why = disc_cut_short(volume);
    if (!why.empty()) {
        con_flush();
        const msg_lang lang = reason_language(why, msg_language());
        const std::string line = shown_name(path) + ": " + reason_text(why, lang);
        con_error_in(("orum-voice: " + line + "\n").c_str(), lang);
    }
}

// Opens `path` as a rip of any kind that the disc layer reads; false with
// the reason.
bool open_image(const std::string& path, std::string* why)
{
    auto image = std::make_unique<opened_image>();
    image->named = path;
    open_file file;
    file.handle.reset(os_open_disc(path, &file.size, why));
    if (!file.handle) {
        return false;
    }
    image->files.push_back(std::move(file));
    disc_source src = source_of(image->files.front());
    src.last_session = os_last_session(image->files.front().handle.get());
    const disc_beside beside{image.get(), open_beside};
    if (!disc_load(src, path, beside, &image->volume, why)) {
        return false;
    }
    make_listing(image.get());
    tell_if_cut_short(path, image->volume);
    g_image = std::move(image);
    return true;
}

}  // namespace

const std::string& disc_folder()
{
    return g_folder;
}

const disc_volume* disc_image()
{
    return g_image ? &g_image->volume : nullptr;
}

const std::string& disc_named()
{
    return g_named;
}

const std::vector<listed_file>& disc_image_listing()
{
    static const std::vector<listed_file> none;
    return g_image ? g_image->listing : none;
}

bool disc_select(const char* disc, char* letter, std::string* why)
{
    // The disc named before (a run of several) stands for the drives no more.
    g_folder.clear();
    g_image.reset();
    std::string path = disc;
    if (path.empty()) {
        *why = reason_of(msg::platform_no_such);
        return false;
    }
    if (is_drive_written(path, letter)) {
        *why = os_drive_absent(*letter);
        return why->empty();
    }
    *letter = k_disc_letter;
    g_named = path;
    if (os_is_folder(path)) {
        if (!os_can_list(path, why)) {
            return false;
        }
        if (!os_full_path(path, &g_folder)) {
            *why = reason_of(msg::platform_folder_where);
            return false;
        }
        return true;
    }
    return open_image(path, why);
}

// ---- the search and the reads, on an image or through the system ---------

struct find_search {
    os_search* os = nullptr;  // the system's search, or on an image:
    size_t next = 0;          // the next entry of its listing to look at
    std::string wildcard;
};

namespace {

bool on_image(const char* path)
{
    return g_image && is_drive_root(path);
}

bool next_listed(find_search* s, find_entry* out)
{
    const std::vector<listed_file>& listing = g_image->listing;
    while (s->next < listing.size()) {
        const listed_file& f = listing[s->next++];
        if (wild_match(s->wildcard.c_str(), f.name.c_str())) {
            std::memcpy(out->name, f.name.c_str(), f.name.size() + 1);
            out->size = f.file->size;  // 0 for a folder
            out->folder = f.file->folder;
            return true;
        }
    }
    return false;
}

// A search of the image tells, as one of a folder does, each entry that it
// would have found had the system been able to give its name.
void tell_left_out_of(const std::string& wildcard)
{
    for (const left_out_file& f : g_image->left_out) {
        if (wild_match(wildcard.c_str(), f.name.c_str())) {
            tell_left_out(f.name, f.why);
        }
    }
}

const disc_file* listed(const char* name)
{
    for (const listed_file& f : g_image->listing) {
        if (f.name == name) {
            return f.file;
        }
    }
    return nullptr;
}

}  // namespace

find_search* find_first(const char* pattern, find_entry* first)
{
    if (!pattern || !first) {
        return nullptr;
    }
    auto search = std::make_unique<find_search>();
    if (on_image(pattern)) {
        search->wildcard = pattern + 3;
        tell_left_out_of(search->wildcard);
        return next_listed(search.get(), first) ? search.release() : nullptr;
    }
    search->os = os_find_first(pattern, first);
    return search->os ? search.release() : nullptr;
}

bool find_next(find_search* search, find_entry* next)
{
    if (!search || !next) {
        return false;
    }
    return search->os ? os_find_next(search->os, next) : next_listed(search, next);
}

void find_close(find_search* search)
{
    if (search) {
        os_find_close(search->os);
        delete search;
    }
}

// A file of the system or of the image, open; or neither, and why.
struct in_file {
    os_file* os = nullptr;
    const disc_file* listed = nullptr;
    std::string why;
};

in_file* in_open(const char* path)
{
    auto* in = new in_file;
    if (!on_image(path)) {
        in->os = os_open_at(path);
        in->why = in->os ? "" : file_last_reason();
        return in;
    }
    const disc_file* file = listed(path + 3);
    if (!file) {
        in->why = reason_of(msg::platform_not_in_image);
    } else if (!file->readable) {
        in->why = reason_of(file->folder ? msg::file_is_folder : msg::platform_in_pieces);
    } else {
        in->listed = file;
    }
    return in;
}

int in_read_at(in_file* in, uint64_t offset, void* buf, size_t count, size_t* got)
{
    os_reason("");
    *got = 0;
    if (in->os) {
        *got = os_read_told(in->os, offset, buf, count);
        return PLAT_OK;
    }
    if (!in->listed) {
        os_reason(in->why);
        return PLAT_NO_OPEN;
    }
    size_t no_room = 0;
    *got = disc_read(g_image->volume, *in->listed, offset, buf, count, &no_room);
    if (no_room != 0) {
        os_reason(no_memory_reason(no_room));
        return PLAT_NO_MEMORY;
    }
    if (*got < count && *file_last_reason() == '\0') {  // else the system's reason
        os_reason(reason_of(msg::platform_image_ends));
    }
    return PLAT_OK;
}

void in_close(in_file* in)
{
    if (in) {
        os_close(in->os);
        delete in;
    }
}

int file_read_at(const char* path, uint64_t offset, void* buf, size_t count, size_t* got)
{
    in_reading in(path);
    return in.read_at(offset, buf, count, got);
}
