// libFuzzer target: one movie file through dec_epk, which reads the file a
// window at a time and writes each voice as its chunks come, and through the
// whole-buffer gatherer kept beside the tests; any difference in the WAV
// files, the console bytes, the status or the name left fails.  Each side
// runs twice: on the file as listed, and on the file listed one byte longer
// than it is (cut short, as on a damaged disc).  The window is kept small,
// so that it moves over these small files as over a movie of the disc.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "extract/batch.h"
#include "extract/chunk.h"
#include "extract/epk_batch.h"
#include "extract/failure.h"
#include "whole_epk.h"

namespace {

std::string g_scratch;  // everything this target makes lies below it
std::string g_movie;    // the movie file on the mapped drive
std::string g_out;      // the current folder, where the WAV files go
std::string g_console;  // standard output goes to this file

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

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of the flat folder `dir` by name, their bytes, each removed.
std::map<std::string, std::string> take_files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
                continue;
            }
            std::string p = dir + "/" + e->d_name;
            files[e->d_name] = read_all(p);
            unlink(p.c_str());
        }
        closedir(d);
    }
    return files;
}

void remove_scratch()
{
    if (g_scratch.empty() || chdir("/") != 0) {
        return;
    }
    take_files(g_out);
    rmdir(g_out.c_str());
    unlink(g_movie.c_str());
    unlink(g_console.c_str());
    unlink((g_scratch + "/prefix/dosdevices/f:").c_str());
    rmdir((g_scratch + "/prefix/dosdevices").c_str());
    rmdir((g_scratch + "/prefix").c_str());
    rmdir((g_scratch + "/disc").c_str());
    rmdir(g_scratch.c_str());
}

// What one side left: its status, its console bytes, the name and the WAV
// files.
struct outcome {
    int status;
    std::string console;
    std::string name;
    std::map<std::string, std::string> files;
};

template <typename Convert>
outcome run_side(Convert convert, uint32_t listed)
{
    std::fflush(stdout);
    if (ftruncate(fileno(stdout), 0) != 0) {
        fail("ftruncate");
    }
    std::rewind(stdout);
    char path[BATCH_PATH_SIZE] = "f:\\";
    char name[260] = "E001.EPK";
    failure_forget();
    outcome o;
    o.status = convert(path, name, listed);
    std::fflush(stdout);
    o.console = read_all(g_console);
    o.name = name;
    o.files = take_files(g_out);
    failure_forget();
    return o;
}

void compare(uint32_t listed)
{
    outcome streamed = run_side(dec_epk, listed);
    outcome whole = run_side(whole_dec_epk, listed);
    if (streamed.status != whole.status) {
        std::fprintf(stderr, "status %d, whole-buffer %d\n", streamed.status, whole.status);
        std::abort();
    }
    if (streamed.console != whole.console) {
        std::fprintf(stderr, "console differs:\n%s\n-- whole-buffer:\n%s\n",
                     streamed.console.c_str(), whole.console.c_str());
        std::abort();
    }
    if (streamed.name != whole.name) {
        std::fprintf(stderr, "name %s, whole-buffer %s\n", streamed.name.c_str(),
                     whole.name.c_str());
        std::abort();
    }
    if (streamed.files != whole.files) {
        std::fprintf(stderr, "WAV files differ: %zu against %zu\n", streamed.files.size(),
                     whole.files.size());
        std::abort();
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
    g_console = g_scratch + "/console";
    make_dir(g_out);
    if (chdir(g_out.c_str()) != 0) {
        fail("chdir");
    }
    if (!std::freopen(g_console.c_str(), "w+", stdout)) {
        fail(g_console.c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(g_movie.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        fail(g_movie.c_str());
    }
    // A window of a few chunks, another for each input, so that it moves
    // over the file many times and its edges fall everywhere.
    epk_window_max = CHUNK_HEADER_SIZE + HEAD_PAYLOAD + (size * 7919) % 8192;
    compare(static_cast<uint32_t>(size));
    compare(static_cast<uint32_t>(size) + 1);
    return 0;
}
