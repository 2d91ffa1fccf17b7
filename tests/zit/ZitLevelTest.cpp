#include "zit/ZitPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

// Calls `read` with the level's pixel width as a compile-time constant, as the codecs name it.
template <class Read>
std::uint32_t AtWidth(int pixelBits, Read read)
{
    switch (pixelBits) {
    case 4: return read(std::integral_constant<int, 4>{});
    case 8: return read(std::integral_constant<int, 8>{});
    case 16: return read(std::integral_constant<int, 16>{});
    case 24: return read(std::integral_constant<int, 24>{});
    default: return read(std::integral_constant<int, 32>{});
    }
}

// A row's in-bounds count is the bounds rule once a row: the pixels before it read the
// level's bytes (through InBoundsValue and Stored, at the width known at compile time or at
// the level's own, as through Value), the others read 0. The levels end exactly at their last
// byte, so an in-bounds pixel that reaches past it shows under the sanitizers too.
TEST(ZitLevel, RowsHaveInBoundsExactlyThePixelsThatReadTheLevelsBytes)
{
    using enum ZitRows;
    struct Case {
        const char* name;
        int width;
        int height;
        int pixelBits;
        ZitRows rows;
        std::int64_t size;
    };
    const Case cases[] = {
        {"24-bit, every byte", 5, 3, 24, StartOnBytes, 45},
        {"24-bit, a byte short", 5, 3, 24, StartOnBytes, 44},
        {"24-bit, ends in row 1", 5, 3, 24, StartOnBytes, 20},
        {"24-bit, no bytes", 5, 3, 24, StartOnBytes, 0},
        {"32-bit, three bytes short", 3, 2, 32, StartOnBytes, 21},
        {"16-bit, packed, one byte short", 4, 4, 16, Packed, 31},
        {"8-bit, beyond the rows", 3, 3, 8, StartOnBytes, 12},
        {"4-bit odd width, rows on bytes", 5, 3, 4, StartOnBytes, 7},
        {"4-bit odd width, rows on bytes, a byte short", 5, 3, 4, StartOnBytes, 6},
        {"4-bit odd width, packed", 5, 3, 4, Packed, 8},
        {"4-bit odd width, packed, ends mid-row", 5, 3, 4, Packed, 6},
        {"4-bit one wide, packed", 1, 5, 4, Packed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No nibble is 0, so a pixel that reads the level's bytes never reads 0.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.size));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(0x11 * (1 + i % 15));
        const ZitLevel level(bytes.data(), c.size, c.width, c.height, c.pixelBits, c.rows);
        for (int y = -1; y <= c.height; ++y) {
            const ZitRow row = level.Row(y);
            EXPECT_LE(row.inBounds, c.width);
            for (int x = -1; x <= c.width; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                const bool inBounds = x >= 0 && x < row.inBounds;
                const std::uint32_t value = level.Value(x, y);
                EXPECT_EQ(value != 0, inBounds);
                EXPECT_EQ(AtWidth(c.pixelBits, [&](auto bits) { return level.Stored<bits()>(x, y); }), value);
                if (inBounds) {
                    EXPECT_EQ(AtWidth(c.pixelBits, [&](auto bits) { return level.InBoundsValue<bits()>(row, x); }),
                              value);
                    if (c.pixelBits != 4) {
                        EXPECT_EQ(level.InBoundsValue<ZitLevelWidth>(row, x), value);
                    }
                }
                EXPECT_EQ(level.Stored<ZitLevelWidth>(x, y), value);
            }
        }
    }
}

}  // namespace
