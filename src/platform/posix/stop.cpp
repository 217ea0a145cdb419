// Stopping by a signal, POSIX side: the handler that removes the temporary
// file of the WAV file being written, and the making of that file, marked.
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/posix/side.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A person who stops the tool (Ctrl+C, a closed terminal, kill) keeps the
// WAV files finished so far and finds no temporary file: a named temporary
// file is marked as it is made, and the handler removes the marked one
// before the tool ends as the signal says.  The handler reads only this
// buffer and the flag.
char g_marked[4096];
volatile sig_atomic_t g_is_marked = 0;

// The folders that the run made for its output, absolute, each ended by a
// zero, in the order they were made: a run that wrote nothing leaves no
// empty folder behind.
char g_made[8192];
volatile sig_atomic_t g_made_used = 0;

// Removes the folders noted as made that are empty, the last made first, so
// that a parent emptied by its child goes too; safe in the signal handler.
void remove_made_folders()
{
    int end = g_made_used;
    while (end > 0) {
        int start = end - 1;  // the zero that ends the last one
        while (start > 0 && g_made[start - 1] != '\0') {
            --start;
        }
        rmdir(g_made + start);  // only an empty one goes: a folder with files stays
        end = start;
    }
}

const int k_stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

void on_stop_signal(int sig)
{
    if (g_is_marked) {
        unlink(g_marked);
    }
    remove_made_folders();
    signal(sig, SIG_DFL);  // NOLINT(cert-err33-c): in the handler: nothing else to try
    // NOLINTNEXTLINE(cert-err33-c): in the handler: nothing else to try
    raise(sig);  // taken when the handler returns: the usual end for `sig`
}

void stop_signals(sigset_t* set)
{
    sigemptyset(set);
    for (int sig : k_stop_signals) {
        sigaddset(set, sig);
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

}  // namespace

// Catches the stop signals, once; one that was ignored when the tool was
// started (nohup) stays ignored, and one that cannot be caught keeps its
// default action.
void catch_stop()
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

// A name for a temporary file beside `name`, another on every call.
std::string temp_name(const std::string& name)
{
    static unsigned serial = 0;
    static const std::string pid = std::to_string(getpid());
    return name + "." + pid + "-" + std::to_string(serial++) + ".tmp";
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

int link_marked(const std::string& from, const std::string& temp)
{
    const char* link_from = from.c_str();
    const char* to = temp.c_str();
    return make_marked(temp, [link_from, to] {
        return linkat(AT_FDCWD, link_from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
    });
}

// Gives the marked temporary file `temp`, whose bytes are all written and
// closed, the name `target`; on failure removes it (a failing rename keeps
// its reason).
int rename_marked(const std::string& temp, const std::string& target, bool ok)
{
    if (ok && rename(temp.c_str(), target.c_str()) == 0) {
        unmark();
        return PLAT_OK;
    }
    if (ok) {
        os_reason(std::strerror(errno));
    }
    unlink(temp.c_str());
    unmark();
    return PLAT_FAILED;
}

void note_made_folder(const std::string& path)
{
    signals_held held;
    const size_t used = static_cast<size_t>(g_made_used);
    if (path.empty() || path.size() + 1 > sizeof g_made - used) {
        return;
    }
    std::memcpy(g_made + used, path.c_str(), path.size() + 1);
    g_made_used = static_cast<sig_atomic_t>(used + path.size() + 1);
    static const int registered = std::atexit(remove_made_folders);
    (void)registered;
}
