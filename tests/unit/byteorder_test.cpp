#include "util/byteorder.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/status.h"

namespace {

using bytes = std::vector<uint8_t>;

struct swap_case {
    unsigned width;
    uint32_t count;
    bytes in;
    bytes out;
};

TEST(XEndian, ReversesEachElementInPlace)
{
    const swap_case cases[] = {
        {2, 3, {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}},
        {4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        {8, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
        // Only the given count is touched: an odd trailing byte stays.
        {2, 1, {1, 2, 3}, {2, 1, 3}},
        // A width of 0 passes the checks and changes nothing.
        {0, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // Only the low byte of the width counts: 0x102 is 2.
        {0x102, 1, {1, 2}, {2, 1}},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.width);
        bytes buf = c.in;
        ASSERT_EQ(x_endian(buf.data(), buf.data(), c.count, c.width), ST_OK);
        EXPECT_EQ(buf, c.out);
    }
}

TEST(XEndian, BetweenBuffersLeavesTheSourceAlone)
{
    bytes src = {0x12, 0x34, 0x56, 0x78};
    bytes dst(4, 0);
    ASSERT_EQ(x_endian(src.data(), dst.data(), 2, 2), ST_OK);
    EXPECT_EQ(dst, (bytes{0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(src, (bytes{0x12, 0x34, 0x56, 0x78}));
}

TEST(XEndian, SwapsLongBuffersLikeTheSimpleLoop)
{
    // Long enough for the vectorised loop and its remainder.
    bytes buf(2 * 1037);
    for (size_t i = 0; i < buf.size(); ++i) {
        buf[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    bytes want = buf;
    for (size_t i = 0; i + 1 < want.size(); i += 2) {
        std::swap(want[i], want[i + 1]);
    }
    ASSERT_EQ(x_endian(buf.data(), buf.data(), 1037, 2), ST_OK);
    EXPECT_EQ(buf, want);
}

TEST(XEndian, RefusesBadArguments)
{
    uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(x_endian(buf, buf, 2, 3), ST_BAD_ARG);
    EXPECT_EQ(x_endian(buf, buf, 1, 1), ST_BAD_ARG);
    EXPECT_EQ(x_endian(buf, buf, 0, 2), ST_BAD_ARG);
    EXPECT_EQ(x_endian(nullptr, buf, 1, 2), ST_BAD_ARG);
    EXPECT_EQ(x_endian(buf, nullptr, 1, 2), ST_BAD_ARG);
    EXPECT_EQ(buf[0], 1);
}

TEST(ByteOrder, PutAndGetHelpers)
{
    uint8_t b[4];
    put_u32le(b, 0x11223344u);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(b[3], 0x11);
    put_u16le(b, 0xABCD);
    EXPECT_EQ(b[0], 0xCD);
    EXPECT_EQ(b[1], 0xAB);
    const uint8_t be[4] = {0x56, 0x22, 0x00, 0x01};
    EXPECT_EQ(get_u16be(be), 22050);
    EXPECT_EQ(get_u32be(be), 0x56220001u);
}

}  // namespace
