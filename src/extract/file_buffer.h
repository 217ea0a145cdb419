// The one buffer a converter holds: the size of the input file, freed when
// the converter returns, on every path.
#ifndef ORUM_FILE_BUFFER_H
#define ORUM_FILE_BUFFER_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

class file_buffer {
public:
    explicit file_buffer(size_t size) : data_(static_cast<uint8_t*>(buf_alloc(size))), size_(size)
    {
    }
    ~file_buffer() { buf_free(data_, size_); }
    file_buffer(const file_buffer&) = delete;
    file_buffer& operator=(const file_buffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    uint8_t* data_;
    size_t size_;
};

#endif
