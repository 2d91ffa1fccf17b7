/*
 * These tests check ZitImage. Most build a texture file in memory with ZitFile or ZitHeaderFile,
 * write it to a TempFile and read it back through Load. Others build a texture with Create and
 * then write into it. Reads go through GetPixel: a last argument of 0 asks for the colour shown,
 * and 1 asks for the value stored (the palette index, for a palettized format). The image must
 * give every format case the same colours with or without a chain. It must also read missing bytes
 * as 0, reject files shorter than a header and reject blocks too large for a signed 32-bit size.
 */
#include "zit/ZitImage.h"
#include "TestFiles.h"
#include "ZitFormatCases.h"

#include <gtest/gtest.h>

namespace {

TEST(ZitImage, ReadsEveryFormatAsColoursAndIndices)
{
    for (const ZitFormatCase& c : ZitFormatCases()) {
        // With flags 1 the file carries the chain after level 0 (WithChain), and level 0 must read
        // exactly as it does without it.
        for (const int flags : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " flags " << flags);
            const TempFile file(
                ZitFile(c.format, c.paletteCount, flags, 2, 2, c.palette, flags ? WithChain(c) : c.pixels));
            ZitImage image;
            ASSERT_EQ(image.Load(file.c_str()), 1);
            EXPECT_EQ(image.Width(), 2);
            EXPECT_EQ(image.Height(), 2);
            EXPECT_EQ(image.PaletteCount(), c.paletteCount);
            for (int i = 0; i < 4; ++i) {
                // Here i walks row by row: 0 to 3 give (0,0), (1,0), (0,1) and (1,1).
                EXPECT_EQ(image.GetPixel(i % 2, i / 2, 0), c.colors[i]) << "pixel " << i;
                EXPECT_EQ(image.GetPixel(i % 2, i / 2, 1), c.indices[i]) << "raw pixel " << i;
            }
        }
    }
}

TEST(ZitImage, PixelSizesWithoutAMeaningReadAsZeroOrIndexZero)
{
    // 12 pixel bits: palettized reads index 0 (entry 0's colour), direct reads 0.
    const TempFile palettized(ZitFile(0x8C03, 1, 0, 2, 1, Values(3, {0x123456}), Values(1, {9, 9, 9})));
    const TempFile direct(ZitFile(0x0C02, 0, 0, 2, 1, {}, Values(1, {9, 9, 9})));
    ZitImage image;
    ASSERT_EQ(image.Load(palettized.c_str()), 1);
    EXPECT_EQ(image.GetPixel(1, 0, 0), 0x123456u);
    EXPECT_EQ(image.GetPixel(1, 0, 1), 0u);
    // Release empties the image, so the direct file is loaded into an image holding nothing of the
    // palettized one.
    image.Release();
    ASSERT_EQ(image.Load(direct.c_str()), 1);
    EXPECT_EQ(image.GetPixel(1, 0, 0), 0u);
}

TEST(ZitImage, KeepsWhatItDoesNotInterpret)
{
    Bytes file = ZitHeaderFile(0x2084, 3, 0xFFF6, 1, 1, 0xDEADBEEF);
    // The magic is read little-endian from the first two bytes, so 'X' (0x58) in byte 0 gives
    // 0x5458. Load accepts it all the same.
    file[0] = 'X';
    // These four bytes sit right after the 16-byte header.
    AppendLe32(file, 0x01020304);
    const TempFile path(file);
    ZitImage image;
    ASSERT_EQ(image.Load(path.c_str()), 1);
    EXPECT_EQ(image.Header().magic, 0x5458);
    EXPECT_EQ(image.Header().flags, 0xFFF6);
    EXPECT_EQ(image.Header().extra, 0xDEADBEEFu);
    // A direct format with a palette count holds no palette: its pixels follow the header.
    EXPECT_EQ(image.GetPixel(0, 0, 0), 0x01020304u);
    EXPECT_EQ(image.GetPaletteColor(0), 0u);
}

TEST(ZitImage, ShortFilesLoadWithTheMissingBytesZero)
{
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t firstPixel;
        std::uint32_t lastPixel;
    };
    // Missing bytes read as 0. Once the palette is cut short, every index is 0, so both corners
    // show entry 0's colour.
    const Case cases[] = {
        {"header alone", ZitHeaderFile(0x2084, 0, 0, 4, 4), 0, 0},
        {"4x4 ARGB8888 with one pixel", ZitFile(0x2084, 0, 0, 4, 4, {}, Values(4, {0x11223344})), 0x11223344, 0},
        {"palette cut short", ZitFile(0x8884, 4, 0, 4, 4, Values(4, {0xAABBCCDD}), {}), 0xAABBCCDD, 0xAABBCCDD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.file);
        ZitImage image;
        ASSERT_EQ(image.Load(file.c_str()), 1);
        EXPECT_EQ(image.Width(), 4);
        EXPECT_EQ(image.GetPixel(0, 0, 0), c.firstPixel);
        EXPECT_EQ(image.GetPixel(3, 3, 0), c.lastPixel);
    }
}

TEST(ZitImage, FilesTooShortForAHeaderDoNotLoad)
{
    // Sizes 0, 9 and 15 all fall short of the 16-byte header.
    for (const Bytes& bytes : {Bytes{}, Bytes{0x5A, 0x54, 0x84, 0x20, 0, 0, 0, 0, 4}, Bytes(15, 0x5A)}) {
        const TempFile file(bytes);
        ZitImage image;
        EXPECT_EQ(image.Load(file.c_str()), 0) << bytes.size() << " bytes";
    }
}

TEST(ZitImage, SizesAreWide)
{
    // 8192 x 8192 ARGB8888: 2^31 bits but 2^28 bytes, which load from a file that holds a
    // sixteenth of them.
    Bytes largeBytes = ZitFile(0x2084, 0, 0, 8192, 8192, {}, Values(4, {0xCAFEF00D}));
    // The full block is 8192 * 8192 * 4 = 2^28 bytes, but only its first 2^24 bytes follow the
    // header. The pixel at (8191, 8191) therefore lies beyond the file and reads 0.
    largeBytes.resize(16 + (std::size_t{1} << 28) / 16);
    const TempFile large(largeBytes);
    ZitImage image;
    ASSERT_EQ(image.Load(large.c_str()), 1);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 0xCAFEF00Du);
    EXPECT_EQ(image.GetPixel(8191, 8191, 0), 0u);
    image.Release();

    // 65535 x 65535 at 32 bits (and with a chain) is more than a 32-bit block holds.
    for (const int flags : {0, 1}) {
        // 65535 * 65535 * 4 is about 1.7e10 bytes, far beyond INT32_MAX, so Load fails before
        // taking any memory.
        const TempFile huge(ZitHeaderFile(0x2084, 0, flags, 65535, 65535));
        EXPECT_EQ(image.Load(huge.c_str()), 0);
        image.Release();
    }
    // FreshTempPath names a file that is never written, so Load has nothing to open and returns 0.
    EXPECT_EQ(image.Load(FreshTempPath().c_str()), 0);
}

TEST(ZitImage, OddWidth4BitPicturesStayInsideTheBlock)
{
    // 3 x 3 at 4 bits: a 4-byte block; the last pixel's byte would be the fifth.
    const TempFile file(ZitFile(0x8403, 16, 0, 3, 3, SparsePalette(16, 3, {{1, 0x111111}, {2, 0x222222}}),
                                Values(1, {0x21, 0x12, 0x21, 0x12})));
    ZitImage image;
    ASSERT_EQ(image.Load(file.c_str()), 1);
    // The low nibble holds the even pixel: byte 0x21 gives index 1 at x = 0 and index 2 at x = 1.
    EXPECT_EQ(image.GetPixel(0, 0, 1), 0x1u);
    EXPECT_EQ(image.GetPixel(1, 0, 1), 0x2u);
    EXPECT_EQ(image.GetPixel(1, 1, 1), 0x1u);  // row 1 starts at byte 1 (12 bits rounded down)
    EXPECT_EQ(image.GetPixel(2, 2, 1), 0x0u);  // byte 4 lies outside: reads as 0
    EXPECT_EQ(image.GetPixel(2, 2, 0), 0x0u);
}

TEST(ZitImage, CreateChoosesTheFormatCode)
{
    struct Case {
        int colorBits, colorKind, paletteCount, indexBits, format;
    };
    const Case cases[] = {
        {8, 5, 0, 0, 0x0801},    {16, 0, 0, 8, 0x1002},   {16, 1, 0, 0, 0x1012},   {16, 4, 0, 0, 0x1042},
        {16, 2, 0, 0, 0x2084},   {24, 3, 0, 0, 0x1803},   {32, 0, 0, 0, 0x2084},   {16, 0, 256, 8, 0x8802},
        {16, 1, 256, 8, 0x8812}, {16, 4, 256, 8, 0x8842}, {24, 9, 256, 8, 0x8803}, {32, 0, 256, 8, 0x8884},
        {16, 0, 16, 4, 0x8402},  {24, 0, 16, 4, 0x8403},  {16, 1, 16, 4, 0x2084},  {32, 8, 16, 4, 0x2084},
        {8, 0, 256, 8, 0x2084},  {12, 0, 0, 0, 0x2084},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colorBits << "/" << c.colorKind << "/" << c.paletteCount << "/"
                                        << c.indexBits);
        ZitImage image;
        // Combinations the format table lacks get 0x2084. PaletteCount still reports the palette
        // count requested, and the extra argument (7) lands in Header().extra.
        ASSERT_EQ(image.Create(c.colorBits, c.colorKind, c.paletteCount, c.indexBits, 4, 4, 7, 0), 1);
        EXPECT_EQ(image.Header().format, c.format);
        EXPECT_EQ(image.PaletteCount(), c.paletteCount);
        EXPECT_EQ(image.Header().extra, 7u);
    }
}

TEST(ZitImage, WritesPixelsAndPaletteEntriesWhereItReadsThem)
{
    ZitImage indexed4;
    ASSERT_EQ(indexed4.Create(24, 0, 16, 4, 3, 2, 0, 0), 1);
    indexed4.SetPixel(0, 0, 0x5, 1);
    indexed4.SetPixel(1, 0, 0xC, 1);
    indexed4.SetPixel(2, 0, 0x7, 1);
    // Pixel 0 fills the low nibble (5) and pixel 1 the high one (C), giving 0xC5. Pixel 2 starts
    // the next byte.
    EXPECT_EQ(indexed4.PixelBlock()[0], 0xC5);
    EXPECT_EQ(indexed4.GetPixel(0, 0, 1), 0x5u);
    EXPECT_EQ(indexed4.GetPixel(1, 0, 1), 0xCu);
    EXPECT_EQ(indexed4.GetPixel(2, 0, 1), 0x7u);
    indexed4.SetPaletteColor(0xC, 0xFF123456);
    indexed4.SetPaletteColor(16, 0xFFFFFFFF);  // no entry 16: nothing stored
    indexed4.SetPaletteColor(-1, 0xFFFFFFFF);
    // The alpha written (0xFF) is not kept for these 24-bit entries, so the colour reads back with
    // a zero top byte.
    EXPECT_EQ(indexed4.GetPixel(1, 0, 0), 0x00123456u);
    EXPECT_EQ(indexed4.GetPaletteColor(16), 0u);
    EXPECT_EQ(indexed4.GetPaletteColor(-1), 0u);

    ZitImage indexed8;
    ASSERT_EQ(indexed8.Create(16, 1, 256, 8, 2, 2, 0, 0), 1);
    indexed8.SetPixel(1, 1, 0x1AB, 0);  // the low byte, whatever the raw flag says
    // Only the low byte of 0x1AB fits an 8-bit index, so 0xAB is stored even though the raw flag
    // is 0.
    EXPECT_EQ(indexed8.GetPixel(1, 1, 1), 0xABu);

    ZitImage direct;
    ASSERT_EQ(direct.Create(16, 4, 0, 0, 2, 2, 0, 0), 1);
    direct.SetPixel(1, 0, 0x12345678, 0);
    // In this layout each channel keeps only its high four bits: 0x12 becomes 0x10, 0x34 becomes
    // 0x30, 0x56 becomes 0x50 and 0x78 becomes 0x70.
    EXPECT_EQ(direct.GetPixel(1, 0, 0), 0x10305070u);
    direct.SetPixel(-1, 0, 0xFFFFFFFF, 0);  // outside the block: nothing stored
    // Row 2 is past the last row of this 2 x 2 image, so like x = -1 it writes nothing; pixel
    // (0,0) stays 0.
    direct.SetPixel(0, 2, 0xFFFFFFFF, 0);
    EXPECT_EQ(direct.GetPixel(0, 0, 0), 0u);

    // A palettized request the table does not know: 32-bit direct, palette count kept.
    ZitImage fallback;
    ASSERT_EQ(fallback.Create(8, 0, 256, 8, 2, 2, 0, 0), 1);
    fallback.SetPixel(0, 0, 0xFFFFFFFF, 0);
    EXPECT_EQ(fallback.GetPixel(0, 0, 0), 0u);
}

TEST(ZitImage, ReleaseAndLoadAgain)
{
    const ZitFormatCase c = ZitFormatCases()[6];
    const TempFile file(ZitFile(c.format, c.paletteCount, 0, 2, 2, c.palette, c.pixels));
    ZitImage image;
    ASSERT_EQ(image.Load(file.c_str()), 1);
    image.Release();
    // A second Release on an empty image must do nothing.
    image.Release();
    EXPECT_EQ(image.Width(), 0);
    ASSERT_EQ(image.Load(file.c_str()), 1);
    ASSERT_EQ(image.Load(file.c_str()), 1);  // a held texture is given back, not leaked
    EXPECT_EQ(image.GetPixel(0, 0, 0), c.colors[0]);
}

}  // namespace
