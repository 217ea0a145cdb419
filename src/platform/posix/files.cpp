// POSIX side of the platform: Linux, WSL and the like.
//
// The tool speaks in DOS drive paths ("d:\*.PCM", "d:\A.PCM").  Here a drive
// letter is looked up in Wine's drive table first ($WINEPREFIX/dosdevices/d:,
// WINEPREFIX defaulting to ~/.wine), so a disc that Wine shows as D: is D:
// here too, and else at /mnt/d, the usual mount point.  Only the three
// characters of the drive root are mapped: a backslash byte inside a file
// name is part of the name (it is the second byte of some Shift_JIS
// characters) and never becomes a separator.  A disc folder named on the
// command line stands for every drive letter; an image named there is
// searched and read by disc_drive.cpp before these functions are asked.
#include "platform/platform.h"
#include "platform/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

const char* os_mount_root = "/mnt/";

// ---- drive mapping ---------------------------------------------------------

namespace {

bool is_dir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that stands for drive `letter`, or "" when it has none.
std::string drive_folder(char letter)
{
    if (!disc_folder().empty()) {  // the disc named on the command line
        return disc_folder();
    }
    char lower = static_cast<char>(letter | 0x20);
    std::string prefix;
    if (const char* wp = std::getenv("WINEPREFIX"); wp && *wp) {
        prefix = wp;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        prefix = std::string(home) + "/.wine";
    }
    std::string mnt = std::string(os_mount_root) + lower;
    // A batch opens every file of the disc through the same drive: the
    // last folder found is kept, for as long as the places it was looked
    // for are the same, and saves a stat per file.
    static std::string last_prefix, last_mnt, last_folder;
    if (prefix == last_prefix && mnt == last_mnt) {
        return last_folder;
    }
    std::string folder;
    if (!prefix.empty()) {
        std::string wine = prefix + "/dosdevices/" + lower + ":";
        if (is_dir(wine)) {
            folder = wine;
        }
    }
    if (folder.empty() && is_dir(mnt)) {
        folder = mnt;
    }
    if (!folder.empty()) {  // a drive without a folder is looked up again
        last_prefix = prefix;
        last_mnt = mnt;
        last_folder = folder;
    }
    return folder;
}

// A DOS drive path turned into a local one; other paths stay as they are.
// Returns false when the drive has no folder.
bool local_path(const char* path, std::string* out)
{
    if (!is_drive_root(path)) {
        *out = path;
        return true;
    }
    std::string folder = drive_folder(path[0]);
    if (folder.empty()) {
        return false;
    }
    *out = folder + "/" + (path + 3);
    return true;
}

}  // namespace

// ---- console output ------------------------------------------------------

namespace {

const iconv_t k_no_conversion = reinterpret_cast<iconv_t>(-1);

// The encoding of the terminal on standard output, when it shows Japanese
// in another one than Shift_JIS; "" for a pipe, a file, the C locale, a
// Shift_JIS terminal or one that shows no Japanese at all.
std::string screen_codeset()
{
    if (!isatty(STDOUT_FILENO)) {
        return "";
    }
    // The codeset of the locale of LC_ALL, LC_CTYPE or LANG; the tool then
    // goes back to its own locale, so that nothing else changes with it.
    std::string own = std::setlocale(LC_CTYPE, nullptr);
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "")) {
        codeset = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, own.c_str());
    }
    return codeset == "UTF-8" || codeset == "EUC-JP" ? codeset : "";
}

// The conversion of the tool's own text for the screen, chosen at the first
// output; k_no_conversion when the bytes go out as they are.
class screen_conversion {
public:
    screen_conversion()
    {
        std::string codeset = screen_codeset();
        if (!codeset.empty()) {
            cd_ = iconv_open(codeset.c_str(), "CP932");
        }
    }
    ~screen_conversion()
    {
        if (cd_ != k_no_conversion) {
            iconv_close(cd_);
        }
    }
    screen_conversion(const screen_conversion&) = delete;
    screen_conversion& operator=(const screen_conversion&) = delete;

    iconv_t get() const { return cd_; }

private:
    iconv_t cd_ = k_no_conversion;
};

// Writes `sjis` converted by `cd`.  A byte that code page 932 does not
// know, which the tool's own texts never hold, sends the rest out as it is.
void put_converted(iconv_t cd, const char* sjis)
{
    char* in = const_cast<char*>(sjis);
    size_t in_left = std::strlen(sjis);
    while (in_left > 0) {
        char out[256];
        char* at = out;
        size_t room = sizeof out;
        size_t done = iconv(cd, &in, &in_left, &at, &room);
        std::fwrite(out, 1, static_cast<size_t>(at - out), stdout);
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            std::fwrite(in, 1, in_left, stdout);
            return;
        }
    }
}

}  // namespace

void con_text(const char* sjis)
{
    static const screen_conversion screen;
    if (screen.get() == k_no_conversion) {
        std::fputs(sjis, stdout);
    } else {
        put_converted(screen.get(), sjis);
    }
}

void con_data(const char* bytes)
{
    std::fputs(bytes, stdout);
}

void con_flush()
{
    std::fflush(stdout);
}

void con_error(const char* utf8)
{
    std::fputs(utf8, stderr);
    std::fflush(stderr);
}

// ---- directory search -----------------------------------------------------

// The names come sorted as Windows file systems list them, so that a batch
// takes the files of a disc in the same order on every system: letters as
// upper case (a = A, and before "_"), then byte by byte.
struct os_search {
    std::vector<find_entry> found;
    size_t next;
};

namespace {

bool name_before(const find_entry& a, const find_entry& b)
{
    for (const char *x = a.name, *y = b.name;; ++x, ++y) {
        unsigned char fx = ascii_upper(static_cast<unsigned char>(*x));
        unsigned char fy = ascii_upper(static_cast<unsigned char>(*y));
        if (fx != fy) {
            return fx < fy;
        }
        if (*x == '\0') {
            return std::strcmp(a.name, b.name) < 0;
        }
    }
}

struct dir_closer {
    DIR* dir;
    ~dir_closer()
    {
        if (dir) {
            closedir(dir);
        }
    }
};

// The entry of `name` in `folder`, when it matches `wildcard`.
bool match_entry(const std::string& folder, const char* name, const char* wildcard,
                 find_entry* out)
{
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    size_t len = std::strlen(name);
    if (len >= sizeof out->name || !wild_match(wildcard, name)) {
        return false;
    }
    std::string full = folder + "/" + name;
    struct stat st;
    out->size = 0;
    if (stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        out->size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
    }
    std::memcpy(out->name, name, len + 1);
    return true;
}

}  // namespace

os_search* os_find_first(const char* pattern, find_entry* first)
{
    if (!pattern || !first || !is_drive_root(pattern)) {
        return nullptr;
    }
    std::string folder = drive_folder(pattern[0]);
    if (folder.empty()) {
        return nullptr;
    }
    dir_closer d{opendir(folder.c_str())};
    if (!d.dir) {
        return nullptr;
    }
    std::vector<find_entry> found;
    find_entry entry;
    while (dirent* e = readdir(d.dir)) {
        if (match_entry(folder, e->d_name, pattern + 3, &entry)) {
            found.push_back(entry);
        }
    }
    if (found.empty()) {
        return nullptr;
    }
    std::sort(found.begin(), found.end(), name_before);
    *first = found[0];
    return new os_search{std::move(found), 1};
}

bool os_find_next(os_search* search, find_entry* next)
{
    if (!search || !next || search->next >= search->found.size()) {
        return false;
    }
    *next = search->found[search->next++];
    return true;
}

void os_find_close(os_search* search)
{
    delete search;
}

// ---- files ----------------------------------------------------------------

namespace {

struct fd_closer {
    int fd;
    ~fd_closer()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// At most this much goes to one write call.  A single call of hundreds of
// megabytes was measured to take up to three times as long as the same bytes
// in pieces of a megabyte or less (the kernel's page-cache write path).
constexpr size_t k_write_piece = size_t{1} << 20;

// Writes the iovecs from `first` on, as many of them and as much of them as
// fit in one piece.
ssize_t write_piece(int fd, iovec* iov, int first, int count)
{
    iovec piece[2];
    int n = 0;
    size_t room = k_write_piece;
    for (int i = first; i < count && room > 0; ++i) {
        size_t len = iov[i].iov_len < room ? iov[i].iov_len : room;
        piece[n++] = {iov[i].iov_base, len};
        room -= len;
    }
    return writev(fd, piece, n);
}

bool write_all(int fd, const void* head, size_t head_len, const void* data, size_t data_len)
{
    iovec iov[2] = {{const_cast<void*>(head), head_len}, {const_cast<void*>(data), data_len}};
    int first = 0;
    while (first < 2) {
        ssize_t n = write_piece(fd, iov, first, 2);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        size_t left = static_cast<size_t>(n);
        while (first < 2 && left >= iov[first].iov_len) {
            left -= iov[first].iov_len;
            ++first;
        }
        if (first < 2) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
        if (n == 0 && first < 2) {
            return false;
        }
    }
    return true;
}

// A name for a temporary file beside `name`, another on every call.
std::string temp_name(const std::string& name)
{
    static unsigned serial = 0;
    static const std::string pid = std::to_string(getpid());
    return name + "." + pid + "-" + std::to_string(serial++) + ".tmp";
}

// ---- stopping by a signal --------------------------------------------------

// A person who stops the tool (Ctrl+C, a closed terminal, kill) keeps the
// WAV files finished so far and finds no temporary file: a named temporary
// file is marked as it is made, and the handler removes the marked one
// before the tool ends as the signal says.  The handler reads only this
// buffer and the flag.
char g_marked[4096];
volatile sig_atomic_t g_is_marked = 0;

const int k_stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

void on_stop_signal(int sig)
{
    if (g_is_marked) {
        unlink(g_marked);
    }
    signal(sig, SIG_DFL);
    raise(sig);  // taken when the handler returns: the usual end for `sig`
}

void stop_signals(sigset_t* set)
{
    sigemptyset(set);
    for (int sig : k_stop_signals) {
        sigaddset(set, sig);
    }
}

// Catches the stop signals, once; one that was ignored when the tool was
// started (nohup) stays ignored, and one that cannot be caught keeps its
// default action.
void catch_stop_signals()
{
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    stop_signals(&sa.sa_mask);
    for (int sig : k_stop_signals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(sig, &sa, nullptr);
        }
    }
}

// Holds the stop signals back for its life, so that a name is made and
// marked in one step; one that came meanwhile is taken at the end.
class signals_held {
public:
    signals_held()
    {
        sigset_t set;
        stop_signals(&set);
        held_ = sigprocmask(SIG_BLOCK, &set, &old_) == 0;
    }
    ~signals_held()
    {
        if (held_) {
            sigprocmask(SIG_SETMASK, &old_, nullptr);
        }
    }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t old_;
    bool held_;
};

// Marks `name` as the file to remove when the tool is stopped; false when
// the name is too long to be kept.  Called with the signals held.
bool mark(const std::string& name)
{
    if (name.size() >= sizeof g_marked) {
        return false;
    }
    std::memcpy(g_marked, name.c_str(), name.size() + 1);
    g_is_marked = 1;
    return true;
}

void unmark()
{
    g_is_marked = 0;
}

// Makes `name` by `make` (a call that returns -1 and sets errno when it
// fails) and marks it in the same step.  Returns what `make` returned.
template <typename Make>
int make_marked(const std::string& name, Make make)
{
    signals_held held;
    if (!mark(name)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int result = make();
    if (result < 0) {
        int err = errno;
        unmark();
        errno = err;
    }
    return result;
}

// Creates a fresh temporary file beside `name`, marked; returns its
// descriptor.
int create_temp(const std::string& name, std::string* temp)
{
    for (int tries = 0; tries < 100; ++tries) {
        *temp = temp_name(name);
        const char* path = temp->c_str();
        int fd = make_marked(*temp, [path] {
            return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        });
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Gives the marked temporary file `temp`, whose bytes are all written and
// closed, the name `target`; on failure removes it.
int rename_marked(const std::string& temp, const std::string& target, bool ok)
{
    if (ok && rename(temp.c_str(), target.c_str()) == 0) {
        unmark();
        return PLAT_OK;
    }
    unlink(temp.c_str());
    unmark();
    return PLAT_FAILED;
}

// The replacing write takes a named temporary file, as where O_TMPFILE is
// refused, when a test asks for it.
bool named_temp_only()
{
    static const bool asked = std::getenv("ORUM_TEST_ONLY_NAMED_TEMP") != nullptr;
    return asked || os_named_temp_forced;
}

// Reads up to `count` bytes from byte `offset` of `fd`; fewer only at the
// end of the file or on an error.
size_t read_all_at(int fd, uint64_t offset, void* buf, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, static_cast<char*>(buf) + done, count - done,
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

constexpr int k_unnamed_not_here = 1;

// The quick way: the bytes go to an unnamed file in the target's folder
// (O_TMPFILE), which is linked in under the target's name once they are all
// written; a new file is thus made without a rename, which on a batch of
// thousands of small files saved a tenth of the time.  Over an existing
// target the unnamed file is linked in under a temporary name first, closed
// and renamed over it.  Returns PLAT_OK, PLAT_FAILED (nothing is left
// behind), or k_unnamed_not_here when the file system or a missing /proc
// does not allow it and a named temporary file is to be used.
int replace_unnamed(const std::string& target, const void* head, size_t head_len,
                    const void* data, size_t data_len)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    fd_closer f{open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666)};
    if (f.fd < 0) {
        return k_unnamed_not_here;
    }
    if (!write_all(f.fd, head, head_len, data, data_len)) {
        return PLAT_FAILED;
    }
    std::string self = "/proc/self/fd/" + std::to_string(f.fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        int fd = f.fd;
        f.fd = -1;
        if (close(fd) == 0) {
            return PLAT_OK;
        }
        unlink(target.c_str());  // it was new: take it back
        return PLAT_FAILED;
    }
    if (errno != EEXIST) {
        return k_unnamed_not_here;
    }
    for (int tries = 0; tries < 100; ++tries) {
        std::string temp = temp_name(target);
        const char* from = self.c_str();
        const char* to = temp.c_str();
        if (make_marked(temp, [from, to] {
                return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
            }) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return k_unnamed_not_here;
        }
        int fd = f.fd;
        f.fd = -1;
        return rename_marked(temp, target, close(fd) == 0);
    }
    return PLAT_FAILED;
}

}  // namespace

int os_read_at(const char* path, uint64_t offset, void* buf, size_t count, size_t* got)
{
    *got = 0;
    std::string local;
    if (!local_path(path, &local)) {
        return PLAT_NO_OPEN;
    }
    fd_closer f{open(local.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        return PLAT_NO_OPEN;
    }
    *got = read_all_at(f.fd, offset, buf, count);
    return PLAT_OK;
}

int file_replace(const char* name, const void* head, size_t head_len, const void* data,
                 size_t data_len)
{
    std::string target;
    if (!local_path(name, &target)) {
        return PLAT_FAILED;
    }
    catch_stop_signals();
    if (!named_temp_only()) {
        int quick = replace_unnamed(target, head, head_len, data, data_len);
        if (quick != k_unnamed_not_here) {
            return quick;
        }
    }
    std::string temp;
    int fd = create_temp(target, &temp);
    if (fd < 0) {
        return PLAT_FAILED;
    }
    bool ok = write_all(fd, head, head_len, data, data_len);
    ok = (close(fd) == 0) && ok;
    return rename_marked(temp, target, ok);
}

// ---- memory ---------------------------------------------------------------

// Big buffers are mapped directly and handed back whole when freed.  They
// are not asked for huge pages (MADV_HUGEPAGE): on a 400 MiB file that saved
// 0.09 s when the memory had just been freed by the run before, but cost
// 0.25-0.3 s when it was fresh from a virtual machine's host, where a huge
// page is only had from the large free blocks that the host has taken back.
void* os_big_alloc(size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void os_big_free(void* p, size_t size)
{
    munmap(p, size);
}

// ---- the command line, the disc image and the output folder ---------------

std::vector<std::string> cmd_args(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

struct os_file {
    int fd;
};

os_file* os_open_read(const std::string& path, uint64_t* size, std::string* why)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a file";
        close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return new os_file{fd};
}

size_t os_read(os_file* f, uint64_t at, void* buf, size_t n)
{
    return read_all_at(f->fd, at, buf, n);
}

void os_close(os_file* f)
{
    if (f) {
        close(f->fd);
        delete f;
    }
}

bool os_is_folder(const std::string& path)
{
    return is_dir(path);
}

bool os_can_list(const std::string& path, std::string* why)
{
    dir_closer d{opendir(path.c_str())};
    if (!d.dir) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

bool os_full_path(const std::string& path, std::string* out)
{
    char* full = realpath(path.c_str(), nullptr);
    if (!full) {
        return false;
    }
    *out = full;
    std::free(full);
    return true;
}

namespace {

bool same_ignoring_ascii_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (ascii_upper(static_cast<unsigned char>(*a)) !=
            ascii_upper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// The entry of `folder` that is `name` but for the case of its ASCII
// letters; `name` itself when there is none.
std::string entry_ignoring_case(const std::string& folder, const std::string& name)
{
    dir_closer d{opendir(folder.c_str())};
    if (!d.dir) {
        return name;
    }
    while (dirent* e = readdir(d.dir)) {
        if (same_ignoring_ascii_case(e->d_name, name.c_str())) {
            return e->d_name;
        }
    }
    return name;
}

}  // namespace

std::string os_file_beside(const std::string& beside, const std::string& name)
{
    size_t slash = beside.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : beside.substr(0, slash);
    std::string here = folder + "/" + name;
    struct stat st;
    if (name.find('/') != std::string::npos || stat(here.c_str(), &st) == 0) {
        return here;
    }
    return folder + "/" + entry_ignoring_case(folder, name);
}

bool os_is_drive(const std::string&, char*)
{
    return false;  // "D:" is a file or a folder like any other
}

bool os_listed_name(const std::string& utf8, std::string* out)
{
    *out = utf8;
    return true;
}

bool os_enter_folder(const std::string& dir, std::string* why)
{
    // Each parent in turn, from the top: a part that is there already is
    // fine as long as it is a folder.
    for (size_t at = dir.find('/', 1); ; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = std::strerror(errno);
            return false;
        }
        if (at == std::string::npos) {
            break;
        }
    }
    if (chdir(dir.c_str()) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}
