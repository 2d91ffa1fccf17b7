// Saving ZIT textures: the file layout, the mipmap chain and its diagnostic lines, the
// averaging of direct colours and the nearest entries of palettized levels, 4-bit levels that
// have no room, and saves that fail without harming the file they would replace.
#include "TestFiles.h"
#include "image/ColorCodec.h"
#include "image/RawPixels.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

struct Saved {
    int result = -1;
    std::string output;  // what Save printed
    Bytes file;          // empty when no file was made
};

Saved SaveAndRead(ZitImage& image, const std::string& path)
{
    Saved saved;
    testing::internal::CaptureStdout();
    saved.result = image.Save(path.c_str());
    std::fflush(stdout);
    saved.output = testing::internal::GetCapturedStdout();
    if (std::filesystem::exists(path))
        saved.file = ReadAll(path);
    return saved;
}

Saved SaveToTemporaryFile(ZitImage& image)
{
    const std::string path = FreshTempPath(".zit");
    Saved saved = SaveAndRead(image, path);
    std::remove(path.c_str());
    return saved;
}

Bytes BlockBytes(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return Bytes(bytes, bytes + size);
}

struct LayoutCase {
    const char* name;
    int colorBits, colorKind, paletteCount, indexBits, width, height, flags;
    std::size_t fileLength;
    std::size_t paletteBytes;
    const char* output;
};

TEST(ZitWriterTest, WritesTheLayoutAndReportsTheChain)
{
    const LayoutCase cases[] = {
        {"4x4 ARGB8888 with a chain", 32, 8, 0, 0, 4, 4, 1, 100, 0, "MipmapLevel= 3\nlevel=1 2x2\nlevel=2 1x1\n"},
        {"4x4 ARGB8888 alone", 32, 8, 0, 0, 4, 4, 0, 80, 0, ""},
        {"flag bits besides the chain's", 32, 8, 0, 0, 4, 4, 0xFFFE, 80, 0, ""},
        {"8-bit palette of 256 RGB565 entries", 16, 0, 256, 8, 4, 2, 0, 16 + 512 + 8, 512, ""},
        {"direct format with a palette count", 8, 0, 256, 8, 4, 4, 0, 16 + 64, 0, ""},
        {"width 1 with a chain", 32, 8, 0, 0, 1, 4, 1, 16 + 16, 0, "MipmapLevel= 1\n"},
        {"width 0 with a chain", 32, 8, 0, 0, 0, 4, 1, 16, 0, "MipmapLevel= 0\n"},
        {"256x64 with a chain", 32, 8, 0, 0, 256, 64, 1, 87392, 0,
         "MipmapLevel= 9\nlevel=1 128x32\nlevel=2 64x16\nlevel=3 32x8\nlevel=4 16x4\nlevel=5 8x2\n"
         "level=6 4x1\nlevel=7 2x0\nlevel=8 1x0\n"},
        {"64x256 with a chain", 32, 8, 0, 0, 64, 256, 1, 87392, 0,
         "MipmapLevel= 7\nlevel=1 32x128\nlevel=2 16x64\nlevel=3 8x32\nlevel=4 4x16\nlevel=5 2x8\nlevel=6 1x4\n"},
        {"8x8 4-bit palette with a chain", 16, 0, 16, 4, 8, 8, 1, 90, 32,
         "MipmapLevel= 4\nlevel=1 4x4\nlevel=2 2x2\nlevel=3 1x1\n"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZitImage image;
        ASSERT_EQ(
            image.Create(c.colorBits, c.colorKind, c.paletteCount, c.indexBits, c.width, c.height, 0x1234, c.flags), 1);
        const Saved saved = SaveToTemporaryFile(image);
        EXPECT_EQ(saved.result, 1);
        EXPECT_EQ(saved.output, c.output);
        ASSERT_EQ(saved.file.size(), c.fileLength);
        // The header as the image holds it, the palette when there is one, then the pixel block.
        EXPECT_EQ(Bytes(saved.file.begin(), saved.file.begin() + 16), BlockBytes(&image.Header(), 16));
        const auto pixelBytes = static_cast<std::size_t>(image.PixelBlockBytes());
        ASSERT_EQ(16 + c.paletteBytes + pixelBytes, c.fileLength);
        EXPECT_EQ(Bytes(saved.file.end() - static_cast<std::ptrdiff_t>(pixelBytes), saved.file.end()),
                  BlockBytes(image.PixelBlock(), pixelBytes));
    }
}

struct AveragingCase {
    const char* name;
    int colorBits, colorKind;
    std::uint32_t stored[4];  // pixels (0, 0), (1, 0), (0, 1), (1, 1)
    std::uint32_t expected;   // the one pixel of level 1
};

TEST(ZitWriterTest, AveragesEachChannelRoundingDown)
{
    const AveragingCase cases[] = {
        {"ARGB8888", 32, 8, {0xFF000000, 0xFF0000FF, 0x00FF0000, 0x0000FF00}, 0x7F3F3F3F},
        {"RGB565 red", 16, 0, {0xF800, 0xF800, 0xF800, 0x0000}, 0xB800},
        {"RGB565 blue", 16, 0, {0x001F, 0x001F, 0x0000, 0x0000}, 0x000F},
        {"RGB565 below one step", 16, 0, {0x0000, 0x0001, 0x0001, 0x0001}, 0x0000},
        {"ARGB4444", 16, 4, {0xF000, 0xF000, 0x0000, 0x0000}, 0x7000},
        {"RGB332", 8, 0, {0xFF, 0xFF, 0x00, 0x00}, 0x6D},
        {"RGB888", 24, 0, {0x102030, 0x102030, 0x000000, 0x000001}, 0x081018},
        // Bit 15 decodes to alpha 0xFF, so a block keeps it when three of its pixels have it.
        {"ARGB1555 three opaque", 16, 1, {0x8000, 0x8000, 0x8000, 0x0000}, 0x8000},
        {"ARGB1555 two opaque", 16, 1, {0x8000, 0x8000, 0x0000, 0x0000}, 0x0000},
    };
    for (const AveragingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZitImage image;
        ASSERT_EQ(image.Create(c.colorBits, c.colorKind, 0, 0, 2, 2, 0, ZitMipmapFlag), 1);
        for (int k = 0; k < 4; ++k)
            image.SetPixel(k % 2, k / 2, DecodeColorValue(c.stored[k], c.colorBits, c.colorKind), 0);
        ASSERT_EQ(SaveToTemporaryFile(image).result, 1);
        const std::uint8_t* levelOne = image.PixelBlock() + 4 * c.colorBits / 8;
        EXPECT_EQ(ReadRawValue(levelOne, c.colorBits), c.expected);
    }
}

TEST(ZitWriterTest, EachLevelIsMadeFromTheOneBeforeWithItsOwnRowLength)
{
    // 6x6: level 1 is 3x3 at byte 144, level 2 is 1x1 at byte 180. Level 2 averages pixels
    // (0, 0), (1, 0), (0, 1) and (1, 1) of level 1, whose rows are 3 pixels long.
    ZitImage image;
    ASSERT_EQ(image.Create(32, 8, 0, 0, 6, 6, 0, ZitMipmapFlag), 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            image.SetPixel(
                x, y, 0xFF000000u | static_cast<std::uint32_t>(x * 40) << 16 | static_cast<std::uint32_t>(y * 40) << 8,
                0);
    }
    ASSERT_EQ(SaveToTemporaryFile(image).result, 1);
    const auto levelOne = [&](int x, int y) { return ReadRawValue(image.PixelBlock() + 144 + (y * 3 + x) * 4, 32); };
    // Level 1 pixel (x, y) averages columns 2x, 2x + 1 and rows 2y, 2y + 1 of level 0.
    EXPECT_EQ(levelOne(2, 0), 0xFF000000u | 180u << 16 | 20u << 8);
    EXPECT_EQ(levelOne(0, 1), 0xFF000000u | 20u << 16 | 100u << 8);
    EXPECT_EQ(ReadRawValue(image.PixelBlock() + 180, 32), 0xFF000000u | 60u << 16 | 60u << 8);
}

struct NearestCase {
    const char* name;
    int colorBits, indexBits;
};

TEST(ZitWriterTest, PalettizedLevelsTakeTheEntryNearestToTheAverageColour)
{
    // Entries: black, white, red, grey. Each 2x2 block of level 0 becomes one index of level 1.
    const std::uint32_t palette[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF808080};
    const int blocks[4][4] = {
        {0, 1, 0, 1},  // black and white: grey
        {2, 2, 2, 0},  // mostly red: red
        {1, 1, 1, 1},  // white
        {3, 0, 1, 2},  // grey, black, white, red: grey
    };
    const std::uint32_t expected[4] = {3, 2, 1, 3};
    const NearestCase cases[] = {{"8-bit indices, ARGB8888 entries", 32, 8}, {"4-bit indices, RGB888 entries", 24, 4}};
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZitImage image;
        ASSERT_EQ(image.Create(c.colorBits, 0, 4, c.indexBits, 4, 4, 0, ZitMipmapFlag), 1);
        for (int k = 0; k < 4; ++k)
            image.SetPaletteColor(k, palette[k]);
        for (int block = 0; block < 4; ++block) {
            for (int k = 0; k < 4; ++k)
                image.SetPixel(block % 2 * 2 + k % 2, block / 2 * 2 + k / 2,
                               static_cast<std::uint32_t>(blocks[block][k]), 1);
        }
        ASSERT_EQ(SaveToTemporaryFile(image).result, 1);
        for (int block = 0; block < 4; ++block)
            EXPECT_EQ(image.GetLevelPixel(1, block % 2, block / 2, 1), expected[block]) << "block " << block;
    }
}

struct RoomCase {
    const char* name;
    int width, height;
    int storedLevels;  // levels 0 to storedLevels - 1 have room; the next one does not
};

TEST(ZitWriterTest, FourBitLevelsWithoutRoomAreSkipped)
{
    const RoomCase cases[] = {
        // The 1x1 level rounds to no byte: it starts at the end of the 42-byte block.
        {"8x8", 8, 8, 3},
        // 15x15, 7x7, 3x3: after two levels of odd pixel counts the 3x3 level would start at
        // byte 137 of a 140-byte block and end past it.
        {"15x15", 15, 15, 2},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZitImage image;
        ASSERT_EQ(image.Create(16, 0, 16, 4, c.width, c.height, 0, ZitMipmapFlag), 1);
        image.SetPaletteColor(1, 0xFFFFFF);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                image.SetPixel(x, y, 1, 1);
        }
        const Saved saved = SaveToTemporaryFile(image);
        EXPECT_EQ(saved.result, 1);
        EXPECT_EQ(saved.file.size(), 16u + 32u + static_cast<std::size_t>(image.PixelBlockBytes()));
        for (int level = 0; level <= c.storedLevels; ++level)
            EXPECT_EQ(image.LevelStored(level), level < c.storedLevels) << "level " << level;
        EXPECT_EQ(image.GetLevelPixel(c.storedLevels - 1, 0, 0, 1), 1u);
    }
}

TEST(ZitWriterTest, FourBitLevelsOnePixelWideGiveEachPixelItsOwnNibble)
{
    // 4x16: levels 2x8 and 1x4. Bands of four rows use the indices 1 to 4, so the last level
    // holds 1, 2, 3, 4 top to bottom, two pixels to a byte.
    ZitImage image;
    ASSERT_EQ(image.Create(16, 0, 16, 4, 4, 16, 0, ZitMipmapFlag), 1);
    for (int k = 0; k < 16; ++k)
        image.SetPaletteColor(k, static_cast<std::uint32_t>(k * 0x111111));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 4; ++x)
            image.SetPixel(x, y, static_cast<std::uint32_t>(1 + y / 4), 1);
    }
    ASSERT_EQ(SaveToTemporaryFile(image).result, 1);
    ASSERT_TRUE(image.LevelStored(2));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(image.GetLevelPixel(2, 0, y, 1), static_cast<std::uint32_t>(1 + y)) << "row " << y;
    const std::int64_t start = image.Header().LevelOffset(2);
    EXPECT_EQ(image.PixelBlock()[start], 0x21);
    EXPECT_EQ(image.PixelBlock()[start + 1], 0x43);
}

TEST(ZitWriterTest, SavingTwiceGivesIdenticalFiles)
{
    ZitImage image;
    ASSERT_EQ(image.Create(16, 4, 8, 8, 8, 8, 0, ZitMipmapFlag), 1);
    for (int k = 0; k < 8; ++k)
        image.SetPaletteColor(k, static_cast<std::uint32_t>(k) * 0x20202020u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            image.SetPixel(x, y, static_cast<std::uint32_t>((x * 3 + y) % 8), 1);
    }
    const Saved first = SaveToTemporaryFile(image);
    const Saved second = SaveToTemporaryFile(image);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(first.file, second.file);
}

TEST(ZitWriterTest, LoadThenSaveKeepsEveryHeaderByte)
{
    // A magic that is not "ZT", flag bits without meaning, an extra value, and a palette count
    // on a direct format (no palette stored): all of it comes back unchanged.
    Bytes bytes;
    for (std::uint32_t field : {0x4242u, 0x2084u, 3u, 0xFFFEu, 2u, 1u})
        AppendLe16(bytes, field);
    AppendLe32(bytes, 0xDEADBEEF);
    AppendLe32(bytes, 0x11223344);
    AppendLe32(bytes, 0x55667788);
    const TempFile original(bytes, ".zit");
    ZitImage image;
    ASSERT_EQ(image.Load(original.c_str()), 1);
    const Saved saved = SaveToTemporaryFile(image);
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(saved.file, bytes);
}

ZitImage* SmallTexture(ZitImage& image, int width)
{
    if (image.Create(32, 8, 0, 0, width, width, 0, 0) == 0)
        return nullptr;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y, 0xFF102030, 0);
    }
    return &image;
}

TEST(ZitWriterTest, SaveThatCannotStartWritesNothing)
{
    ZitImage empty;
    const std::string unused = FreshTempPath(".zit");
    const Saved nothingHeld = SaveAndRead(empty, unused);
    EXPECT_EQ(nothingHeld.result, 0);
    EXPECT_FALSE(std::filesystem::exists(unused));

    ZitImage image;
    ASSERT_NE(SmallTexture(image, 4), nullptr);
    const std::string missingFolder = FreshTempPath("") + "/texture.zit";
    const Saved saved = SaveAndRead(image, missingFolder);
    EXPECT_EQ(saved.result, 0);
    EXPECT_EQ(saved.output, "");
}

TEST(ZitWriterTest, AFolderNamedLikeTheOldTemporaryIsLeftAlone)
{
    // PATH.tmp was once the writer's own temporary: a folder of that name made saving fail.
    const TempFile target(Bytes{'o', 'l', 'd'}, ".zit");
    const std::string folder = target.Path() + ".tmp";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ZitImage image;
    ASSERT_NE(SmallTexture(image, 4), nullptr);
    const Saved saved = SaveAndRead(image, target.Path());
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(saved.file.size(), 16u + 64u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove(folder);
}

TEST(ZitWriterTest, SaveReplacesAnExistingFile)
{
    const TempFile target(Bytes(500, 0xAA), ".zit");
    ZitImage image;
    ASSERT_NE(SmallTexture(image, 2), nullptr);
    const Saved saved = SaveAndRead(image, target.Path());
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(saved.file.size(), 16u + 16u);
    EXPECT_FALSE(std::filesystem::exists(target.Path() + ".tmp"));
}

#ifndef _WIN32
struct WriteFailureCase {
    const char* name;
    int width;
    rlim_t fileSizeLimit;
};

TEST(ZitWriterTest, FailedWriteOrFlushReportsFailureAndKeepsTheOldFile)
{
    const WriteFailureCase cases[] = {
        // 16 KiB of pixels go out while the stream is being written.
        {"write fails", 64, 1000},
        // 80 bytes stay in the stream's buffer until the final flush.
        {"flush fails", 4, 40},
    };
    const Bytes old(300, 0x55);
    for (const WriteFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile target(old, ".zit");
        ZitImage image;
        ASSERT_NE(SmallTexture(image, c.width), nullptr);
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const rlimit limited = {c.fileSizeLimit, previous.rlim_max};
        // Past the limit a write fails with EFBIG instead of raising SIGXFSZ.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int result = image.Save(target.c_str());
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadAll(target.Path()), old);
        EXPECT_FALSE(std::filesystem::exists(target.Path() + ".tmp"));
    }
}
#endif

// The 6x4 picture of each format through Create, SetPixel, Save, and back through the plug-in.
TEST(ZitWriterTest, EveryFormatSavedDecodesThroughThePlugin)
{
    constexpr int width = 6;
    constexpr int height = 4;
    constexpr int entries = 12;
    const auto colorAt = [](int x, int y) {
        return 0x80000000u | static_cast<std::uint32_t>(x * 40 + 15) << 16 |
               static_cast<std::uint32_t>(y * 60 + 7) << 8 | static_cast<std::uint32_t>((x * y * 25 + 99) & 0xFF);
    };
    for (const ZitFormat& format : zitFormats) {
        for (const int flags : {0, 1}) {
            SCOPED_TRACE(std::string(format.name) + (flags != 0 ? " with a chain" : ""));
            const bool palettized = format.IsPalettized();
            ZitImage image;
            ASSERT_EQ(image.Create(format.colorBits, format.colorKind, palettized ? entries : 0, format.IndexBits(),
                                   width, height, 0, flags),
                      1);
            for (int k = 0; k < entries && palettized; ++k)
                image.SetPaletteColor(k, colorAt(k % width, k % height));
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    image.SetPixel(x, y, palettized ? static_cast<std::uint32_t>((x + 2 * y) % entries) : colorAt(x, y),
                                   palettized ? 1 : 0);
            }
            const std::string path = FreshTempPath(".zit");
            ASSERT_EQ(SaveAndRead(image, path).result, 1);
            const HostBitmap bitmap = CallGetPicture(Plugin("KOBRAN.spi"), path.c_str());
            std::remove(path.c_str());
            ASSERT_EQ(bitmap.result, 0);
            constexpr int stride = (width * 3 + 3) / 4 * 4;
            ASSERT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(stride * height));
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int index = (x + 2 * y) % entries;
                    const std::uint32_t color = palettized ? colorAt(index % width, index % height) : colorAt(x, y);
                    const std::uint32_t narrowed =
                        DecodeColorValue(EncodeColorValue(color, format.colorBits, format.colorKind), format.colorBits,
                                         format.colorKind);
                    const std::uint8_t* bgr = bitmap.pixels.data() + (height - 1 - y) * stride + x * 3;
                    const std::uint32_t shown = static_cast<std::uint32_t>(bgr[2]) << 16 | bgr[1] << 8 | bgr[0];
                    EXPECT_EQ(shown, narrowed & 0xFFFFFF) << "at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

}  // namespace
