// libFuzzer target: the whole road of one movie file through dec_epk, from
// the file on the disc to the WAV files in the current folder, on arbitrary
// bytes.  The disc is a scratch folder mapped as drive f: through a private
// Wine drive table; the WAV files land in a scratch output folder and are
// removed after each input.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "extract/batch.h"
#include "extract/epk_batch.h"

namespace {

std::string g_scratch;  // everything this target makes lies below it
std::string g_movie;    // the movie file on the mapped drive
std::string g_out;      // the current folder, where the WAV files go

void fail(const char* what)
{
    std::perror(what);
    std::abort();
}

void make_dir(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0) {
        fail(path.c_str());
    }
}

// Removes every entry of `dir`, and `dir` itself when `self` is set; the
// tree is only ever this target's own flat scratch folders.
void clear_dir(const std::string& dir, bool self)
{
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
                continue;
            }
            std::string p = dir + "/" + e->d_name;
            struct stat st;
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                clear_dir(p, true);
            } else {
                unlink(p.c_str());
            }
        }
        closedir(d);
    }
    if (self) {
        rmdir(dir.c_str());
    }
}

void remove_scratch()
{
    if (!g_scratch.empty() && chdir("/") == 0) {
        clear_dir(g_scratch, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orum-fuzz-XXXXXX";
    if (!mkdtemp(&templ[0])) {
        fail("mkdtemp");
    }
    g_scratch = templ;
    std::atexit(remove_scratch);
    make_dir(g_scratch + "/disc");
    make_dir(g_scratch + "/prefix");
    make_dir(g_scratch + "/prefix/dosdevices");
    if (symlink((g_scratch + "/disc").c_str(), (g_scratch + "/prefix/dosdevices/f:").c_str()) !=
        0) {
        fail("symlink");
    }
    setenv("WINEPREFIX", (g_scratch + "/prefix").c_str(), 1);
    g_movie = g_scratch + "/disc/E001.EPK";
    g_out = g_scratch + "/out";
    make_dir(g_out);
    if (chdir(g_out.c_str()) != 0) {
        fail("chdir");
    }
    // The tool's console lines would drown the fuzzer's own, on stderr.
    if (!std::freopen("/dev/null", "w", stdout)) {
        fail("/dev/null");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(g_movie.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        fail(g_movie.c_str());
    }
    char path[BATCH_PATH_SIZE] = "f:\\";
    char name[260] = "E001.EPK";
    dec_epk(path, name, static_cast<uint32_t>(size));
    clear_dir(g_out, false);
    return 0;
}
