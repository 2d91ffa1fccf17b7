/*
 * Checks ZitHeader, the 16-byte record at the front of a .zit file, against hand-worked numbers.
 * The tests cover Init cutting each field to 16 bits, the exact "ZT" magic, and Parse and Store
 * round-tripping little-endian bytes. They also cover the sizes, level counts, offsets, dimensions
 * and places derived from format, palette count, flags, width and height. Every case builds its
 * header through Header, so extra is zero unless parsed. The file length is always checked as 16
 * plus the palette plus the pixel block.
 */
#include "zit/ZitHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// Builds a header with extra left at 0; Init is handed the raw ints, so any truncation seen below
// is Init's own.
ZitHeader Header(int format, int paletteCount, int flags, int width, int height)
{
    ZitHeader header{};
    header.Init(format, paletteCount, flags, width, height, 0);
    return header;
}

TEST(ZitHeader, InitKeepsTheLow16BitsOfEachField)
{
    // Each value above 16 bits keeps its low half: 0x12345 becomes 0x2345 and 0x10010 becomes
    // 0x0010, while magic is set by Init whatever the arguments.
    const ZitHeader header = Header(0x12345, 0x10010, 0x30003, 0x10100, 64);
    EXPECT_EQ(header.magic, 0x545A);
    EXPECT_EQ(header.format, 0x2345);
    EXPECT_EQ(header.paletteCount, 0x0010);
    EXPECT_EQ(header.flags, 0x0003);
    EXPECT_EQ(header.width, 0x0100);
}

// "ZT" in that order, and nothing else: the swapped bytes and a near miss are no texture.
TEST(ZitHeader, IsZitMagicTakesExactlyTheBytesZT)
{
    struct Case {
        std::uint8_t first[2];
        bool magic;
    };
    const Case cases[] = {{{'Z', 'T'}, true}, {{'T', 'Z'}, false}, {{'Z', 't'}, false}, {{0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.first[0]} << " " << int{c.first[1]});
        EXPECT_EQ(IsZitMagic(c.first), c.magic);
    }
}

TEST(ZitHeader, ParsesAndStoresItsBytesLittleEndian)
{
    // Each pair of bytes is read low byte first, so 0x12, 0x88 gives format 0x8812, and the last
    // four bytes give extra 0xDEADBEEF; Store must write back the same 16 bytes.
    const std::uint8_t bytes[ZitHeaderBytes] = {0x5A, 0x54, 0x12, 0x88, 0x34, 0x01, 0xFE, 0xFF,
                                                0x40, 0x00, 0x20, 0x00, 0xEF, 0xBE, 0xAD, 0xDE};
    const ZitHeader header = ZitHeader::Parse(bytes);
    EXPECT_EQ(header.magic, ZitMagic);
    EXPECT_EQ(header.format, 0x8812);
    EXPECT_EQ(header.paletteCount, 0x0134);
    EXPECT_EQ(header.flags, 0xFFFE);
    EXPECT_EQ(header.width, 64);
    EXPECT_EQ(header.height, 32);
    EXPECT_EQ(header.extra, 0xDEADBEEFu);
    std::uint8_t stored[ZitHeaderBytes] = {};
    header.Store(stored);
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(stored)));
}

TEST(ZitHeader, WorkedSizes)
{
    struct Case {
        const char* name;
        ZitHeader header;
        std::int64_t paletteSize;
        std::int64_t pixelBlock;
        std::int64_t fileLength;
        int levelCount;
    };
    // Worked chain: 256 x 256 RGB565 level 0 is 131072 bytes, and adding 32768 + 8192 + 2048 + 512
    // + 128 + 32 + 8 + 2 gives 174762. LevelCount follows the width alone (256 x 64 gives 9, 64 x
    // 256 gives 7) and ignores the mipmap flag. At 4 bits, 8 x 8 sums to 32 + 8 + 2 bytes, because
    // the 1 x 1 level's half byte adds nothing.
    const Case cases[] = {
        {"256x256 RGB565 mipmaps", Header(0x1002, 0, 1, 256, 256), 0, 174762, 174778, 9},
        {"256x256 RGB565", Header(0x1002, 0, 0, 256, 256), 0, 131072, 131088, 9},
        {"64x32 pal8 ARGB1555", Header(0x8812, 256, 0, 64, 32), 512, 2048, 2576, 7},
        {"64x32 pal8 ARGB1555 mipmaps", Header(0x8812, 256, 1, 64, 32), 512, 2730, 3258, 7},
        {"256x64 ARGB8888 mipmaps", Header(0x2084, 0, 1, 256, 64), 0, 87376, 87392, 9},
        {"64x256 ARGB8888 mipmaps", Header(0x2084, 0, 1, 64, 256), 0, 87376, 87392, 7},
        {"4x4 ARGB8888 with a count but no palette", Header(0x2084, 16, 0, 4, 4), 0, 64, 80, 3},
        {"8x8 pal4 RGB565 mipmaps", Header(0x8402, 16, 1, 8, 8), 32, 42, 90, 4},
        {"mipmaps of width 0", Header(0x2084, 0, 1, 0, 8), 0, 0, 16, 0},
        {"1x1 mipmaps", Header(0x2084, 0, 1, 1, 1), 0, 4, 20, 1},
        {"palettized with no entries", Header(0x8803, 0, 0, 2, 2), 0, 4, 20, 2},
        // The bit count passes 2^31, the byte count does not.
        {"8192x8192 ARGB8888", Header(0x2084, 0, 0, 8192, 8192), 0, 268435456, 268435472, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.header.PaletteSize(), c.paletteSize);
        EXPECT_EQ(c.header.PixelBlockSize(), c.pixelBlock);
        EXPECT_EQ(16 + c.header.PaletteSize() + c.header.PixelBlockSize(), c.fileLength);
        EXPECT_EQ(c.header.LevelCount(), c.levelCount);
    }
    // TotalSize gives 144, which is 64 more than the 80-byte file length of the same header in the
    // table, the size of 16 four-byte entries.
    EXPECT_EQ(Header(0x2084, 16, 0, 4, 4).TotalSize(), 144);
}

TEST(ZitHeader, LevelOffsets)
{
    const ZitHeader rgb565 = Header(0x1002, 0, 1, 256, 256);
    EXPECT_EQ(rgb565.LevelOffset(0), 0);
    EXPECT_EQ(rgb565.LevelOffset(1), 131072);
    // Level 8, the 1 x 1 level, starts 2 bytes before the 174762-byte block ends.
    EXPECT_EQ(rgb565.LevelOffset(8), 174760);

    const ZitHeader indexed = Header(0x8812, 256, 1, 64, 32);
    // 64 x 32 ends at 2 x 1 (level 5, whose 2 bytes end at 2730); level 6 is 1 x 0, and every
    // later offset stays at 2730.
    const std::int64_t starts[] = {0, 2048, 2560, 2688, 2720, 2728, 2730, 2730, 2730};
    for (int level = 0; level < 9; ++level)
        EXPECT_EQ(indexed.LevelOffset(level), starts[level]) << level;

    EXPECT_EQ(Header(0x8402, 16, 1, 8, 8).LevelOffset(3), 42);
    // Without the mipmap flag, or with width 0, the offset of level 3 is 0.
    EXPECT_EQ(Header(0x2084, 0, 0, 64, 64).LevelOffset(3), 0);
    EXPECT_EQ(Header(0x2084, 0, 1, 0, 64).LevelOffset(3), 0);
}

TEST(ZitHeader, LevelDimensions)
{
    struct Case {
        ZitHeader header;
        int level;
        int width;
        int height;
    };
    // Each side shifts on its own and may reach 0: 64 >> 7 is 0 while 256 >> 7 is 2. Level 9 of 64
    // x 256 gives the same 0 x 2 as level 7, and without the flag level 5 reports the full size.
    const Case cases[] = {
        {Header(0x2084, 0, 1, 256, 64), 6, 4, 1},    {Header(0x2084, 0, 1, 256, 64), 7, 2, 0},
        {Header(0x2084, 0, 1, 256, 64), 8, 1, 0},    {Header(0x2084, 0, 1, 64, 256), 6, 1, 4},
        {Header(0x2084, 0, 1, 64, 256), 7, 0, 2},    {Header(0x2084, 0, 1, 64, 256), 9, 0, 2},
        {Header(0x2084, 0, 0, 64, 256), 5, 64, 256},
    };
    for (const auto& c : cases) {
        int width = -1;
        int height = -1;
        c.header.LevelDimensions(c.level, width, height);
        EXPECT_EQ(width, c.width) << c.level;
        EXPECT_EQ(height, c.height) << c.level;
    }
}

// The one geometry the image and the stream read a level by: level 0 up to the end of the pixel
// block (a 4-bit odd picture's last byte lies in the chain), a level of the chain its own bytes
// with packed rows, and a level the block does not hold no pixels at all.
TEST(ZitHeader, LevelPlaces)
{
    using enum ZitRows;
    struct Case {
        const char* name;
        ZitHeader header;
        int level;
        ZitLevelPlace place;
    };
    // For 7 x 7 at 4 bits, 49 nibbles floor to 24 bytes, so level 1 starts at 24 and its 9 nibbles
    // take 4 bytes, ending the block at 28; level 0's size runs to that end.
    const Case cases[] = {
        {"RGB565 level 0 of a chain", Header(0x1002, 0, 1, 256, 256), 0, {0, 174762, 256, 256, 16, StartOnBytes}},
        {"RGB565 level 1", Header(0x1002, 0, 1, 256, 256), 1, {131072, 32768, 128, 128, 16, Packed}},
        {"RGB565 1 x 1 level", Header(0x1002, 0, 1, 256, 256), 8, {174760, 2, 1, 1, 16, Packed}},
        {"past the chain", Header(0x1002, 0, 1, 256, 256), 9, {}},
        {"no chain: level 1", Header(0x1002, 0, 0, 256, 256), 1, {}},
        {"4-bit 7 x 7: level 0 reads into the chain", Header(0x8402, 16, 1, 7, 7), 0, {0, 28, 7, 7, 4, StartOnBytes}},
        {"4-bit 7 x 7: level 1", Header(0x8402, 16, 1, 7, 7), 1, {24, 4, 3, 3, 4, Packed}},
        {"4-bit 7 x 7: the 1 x 1 level has no byte", Header(0x8402, 16, 1, 7, 7), 2, {}},
        {"256 x 64 ends at 4 x 1", Header(0x2084, 0, 1, 256, 64), 6, {87360, 16, 4, 1, 32, Packed}},
        {"256 x 64: level 7 has height 0", Header(0x2084, 0, 1, 256, 64), 7, {}},
        {"a negative level", Header(0x1002, 0, 1, 4, 4), -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block size passed in bounds level 0's size, as 174762 in the first case.
        const ZitLevelPlace place = c.header.LevelPlace(c.level, c.header.PixelBlockSize());
        EXPECT_EQ(place.start, c.place.start);
        EXPECT_EQ(place.size, c.place.size);
        EXPECT_EQ(place.width, c.place.width);
        EXPECT_EQ(place.height, c.place.height);
        EXPECT_EQ(place.pixelBits, c.place.pixelBits);
        EXPECT_EQ(place.rows, c.place.rows);
    }
}

}  // namespace
