// Reads of the picked files, web side: the worker's table, read in windows
// that the worker fetches ahead of the tool, and the folders
// and paths of the disc named.
#include "disc/messages.h"
#include "platform/os.h"
#include "platform/web/side.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// clang-format off
EM_JS(int, js_kind, (const char* path), {
    return Module.orum.kind(UTF8ToString(path));
});
EM_JS(double, js_size, (const char* path), {
    return Module.orum.size(UTF8ToString(path));
});
// The bytes asked for when the worker holds them all (or the file ends
// among them); -1 while some are still on their way.
EM_JS(double, js_read, (const char* path, double at, void* buf, double n), {
    return Module.orum.read(UTF8ToString(path), at, HEAPU8.subarray(buf, buf + n));
});
// Waits, with the tool unwound, until the bytes that the last read asked
// for have come (the browser reads picked files only asynchronously).
EM_ASYNC_JS(void, js_wait, (), {
    await Module.orum.wait();
});
// What kept the last short read short when the browser could not read the
// file ("NotReadableError"), as a string from malloc; null when the file
// just ended.
EM_JS(char*, js_read_failure, (), {
    const why = Module.orum.failure();
    if (!why) return 0;
    const len = lengthBytesUTF8(why) + 1;
    const block = _malloc(len);
    stringToUTF8(why, block, len);
    return block;
});
// clang-format on

web_kind web_kind_of(const std::string& path)
{
    switch (js_kind(path.c_str())) {
    case 1:
        return web_kind::file;
    case 2:
        return web_kind::folder;
    default:
        return web_kind::none;
    }
}

uint64_t web_size_of(const std::string& path)
{
    return static_cast<uint64_t>(js_size(path.c_str()));
}

size_t web_read(const std::string& path, uint64_t at, void* buf, size_t n)
{
    for (;;) {
        const double got = js_read(path.c_str(), static_cast<double>(at), buf,
                                   static_cast<double>(n));
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        js_wait();
    }
}

std::string web_normal(const std::string& path)
{
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            out.erase(out.rfind('/') == std::string::npos ? 0 : out.rfind('/'));
        } else if (!part.empty() && part != ".") {
            out += "/" + part;
        }
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::string drive_folder(char /*letter*/)
{
    return disc_folder();
}

bool local_path(const char* path, std::string* out)
{
    if (!is_drive_root(path)) {
        *out = web_normal(path);
        return true;
    }
    const std::string folder = drive_folder(path[0]);
    if (folder.empty()) {
        return false;
    }
    *out = web_normal(folder + "/" + (path + 3));  // the root's files: "/E001.EPK"
    return true;
}

namespace {

// Why the last read came short: the browser's reason when it could not
// read the file (its error's name and message: the file moved or changed
// since it was chosen, or the browser's own limits), else its end.
void reason_for_short_read()
{
    char* why = js_read_failure();
    if (!why) {
        os_reason(reason_of(msg::file_short));
        return;
    }
    os_reason(reason_of(msg::web_unreadable, {why}));
    std::free(why);
}

}  // namespace

struct os_file {
    std::string path;
};

os_file* os_open_at(const char* path)
{
    std::string local;
    if (!local_path(path, &local)) {
        os_reason(reason_of(msg::platform_drive_no_folder));
        return nullptr;
    }
    if (web_kind_of(local) != web_kind::file) {
        os_reason(reason_of(msg::web_no_such_file));
        return nullptr;
    }
    return new os_file{local};
}

size_t os_read_told(os_file* f, uint64_t at, void* buf, size_t n)
{
    size_t got = web_read(f->path, at, buf, n);
    if (got < n) {
        reason_for_short_read();
    }
    return got;
}

os_file* os_open_read(const std::string& path, uint64_t* size, std::string* why)
{
    const std::string local = web_normal(path);
    switch (web_kind_of(local)) {
    case web_kind::file:
        *size = web_size_of(local);
        return new os_file{local};
    case web_kind::folder:
        *why = reason_of(msg::platform_not_a_file);
        return nullptr;
    default:
        *why = "No such file or directory";
        return nullptr;
    }
}

os_file* os_open_disc(const std::string& path, uint64_t* size, std::string* why)
{
    return os_open_read(path, size, why);
}

// The page reads files that the user picked, never a drive.
uint32_t os_last_session(os_file*)
{
    return 0;
}

size_t os_read(os_file* f, uint64_t at, void* buf, size_t n)
{
    const size_t got = web_read(f->path, at, buf, n);
    if (got < n) {
        reason_for_short_read();
    }
    return got;
}

void os_close(os_file* f)
{
    delete f;
}

bool os_is_folder(const std::string& path)
{
    return web_kind_of(web_normal(path)) == web_kind::folder;
}

bool os_can_list(const std::string& path, std::string* why)
{
    if (!os_is_folder(path)) {
        *why = "No such file or directory";
        return false;
    }
    return true;
}

bool os_full_path(const std::string& path, std::string* out)
{
    *out = web_normal(path);
    return true;
}

std::string os_drive_absent(char letter)
{
    return std::string("drive ") +
           static_cast<char>(ascii_upper(static_cast<unsigned char>(letter))) +
           ": is not on the page; give the disc's folder or its rip";
}

// No folder stands for a drive on the page.
std::string os_drive_path(char)
{
    return "";
}

std::string os_joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
