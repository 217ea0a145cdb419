// The buffers that files are read by and written from start on a page: the
// kernel copies into and out of one that starts off a page more slowly.
#include "disc/piece_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

bool on_a_page(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 4096 == 0;
}

}  // namespace

TEST(PieceBuffer, EveryBufferStartsOnAPage)
{
    // Several held at once, of the sizes the batches and the disc reader
    // ask for, so that no allocator lands on a page by chance.
    std::vector<std::unique_ptr<piece_buffer>> held;
    for (size_t size :
         {size_t{1}, size_t{44}, size_t{4095}, size_t{4097}, size_t{100} << 10, size_t{1} << 20,
          (size_t{1} << 20) + (size_t{256} << 10), size_t{448} * 2352, size_t{448} * 2448}) {
        for (int copy = 0; copy < 3; ++copy) {
            held.push_back(std::make_unique<piece_buffer>(size));
            const piece_buffer& b = *held.back();
            ASSERT_TRUE(b) << size;
            EXPECT_EQ(b.size(), size);
            EXPECT_TRUE(on_a_page(b.data())) << size << " bytes, copy " << copy;
            b.data()[0] = 1;  // every byte is there, the last one too
            b.data()[size - 1] = 2;
        }
    }
}

TEST(PieceBuffer, NoBytesGiveNoBuffer)
{
    piece_buffer none(0);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.data(), nullptr);
}

TEST(PieceBuffer, ASecondBufferAfterARoundedSizeStartsOnAPageToo)
{
    const struct {
        size_t n;
        size_t rounded;
    } cases[] = {{0, 0},
                 {1, 4096},
                 {4095, 4096},
                 {4096, 4096},
                 {4097, 8192},
                 {size_t{1} << 20, size_t{1} << 20},
                 {(size_t{1} << 20) + 1, (size_t{1} << 20) + 4096}};
    for (const auto& c : cases) {
        EXPECT_EQ(page_rounded(c.n), c.rounded) << c.n;
        piece_buffer b(page_rounded(c.n) + 16);
        EXPECT_TRUE(on_a_page(b.data() + page_rounded(c.n))) << c.n;
    }
}
