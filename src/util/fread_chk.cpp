#include "util/fread_chk.h"

#include <cstddef>

#include "platform/platform.h"
#include "util/status.h"

int fread_chk(const char* path, void* buffer, int return_count, int32_t count, uint64_t offset)
{
    if (!path || !buffer || count < 0) {
        return ST_BAD_ARG;
    }
    in_reading file(path);
    return fread_chk(file, buffer, return_count, count, offset);
}

int fread_chk(in_reading& file, void* buffer, int return_count, int32_t count, uint64_t offset)
{
    if (!buffer || count < 0) {
        return ST_BAD_ARG;
    }
    size_t got = 0;
    const int read = file.read_at(offset, buffer, static_cast<size_t>(count), &got);
    if (read == PLAT_NO_MEMORY) {
        return ST_NO_MEMORY;
    }
    if (read != PLAT_OK) {
        return errormes(ST_NOT_FOUND, file.path());
    }
    if (static_cast<unsigned char>(return_count) != 0) {
        return static_cast<int>(got);
    }
    return got == static_cast<size_t>(count) ? ST_OK : ST_READ_FAIL;
}
