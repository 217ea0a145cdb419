#include "extract/batch.h"

#include <cstdio>
#include <cstring>

#include "console/status.h"

void make_pattern(batch_path* path, char drive, const char* wildcard)
{
    std::snprintf(path->text, sizeof path->text, "%c:\\%s", drive, wildcard);
}

void cut_to_root(batch_path* path)
{
    path->text[3] = '\0';
}

void append_name(char* path, const char* name)
{
    size_t used = std::strlen(path);
    size_t room = BATCH_PATH_SIZE - 1 - used;
    size_t n = std::strlen(name);
    if (n > room) {
        n = room;
    }
    std::memcpy(path + used, name, n);
    path[used + n] = '\0';
}

void report_result(int status, const char* tag, const char* name)
{
    if (errormes(status, tag) != 0) {
        std::printf("Failure > %s\n\n", name);
    } else {
        std::printf("Success > %s\n\n", name);
    }
    std::fflush(stdout);
}
