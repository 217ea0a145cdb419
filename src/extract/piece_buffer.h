// The buffer a converter reads its file by, a piece at a time, freed when
// the converter returns, on every path.
#ifndef ORUM_PIECE_BUFFER_H
#define ORUM_PIECE_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

class piece_buffer {
public:
    // `size` bytes, or none when they cannot be had (a size of 0 included).
    explicit piece_buffer(size_t size)
        : data_(size ? new (std::nothrow) uint8_t[size] : nullptr), size_(size)
    {
    }

    uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_;
};

#endif
