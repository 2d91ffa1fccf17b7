/*
 * Loads pictures written by the test encoder into PicImage and checks what it reports: size,
 * colour kind, depth, no palette, and packed pixel values with and without alpha. Each test writes
 * its encoded bytes to a temporary ".pic" file and loads it by path, as a host would. Refused
 * files must leave the image empty. Truncated scan lines keep what arrived. The writing side
 * changes nothing, and repeated Load and Release calls leave consistent state. Reads outside the
 * picture give 0.
 */
#include "pic/PicImage.h"
#include "PicEncoder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Packs a test pixel the way GetPixel returns it: alpha in the top byte, or 0 when the file
// carries none, then red, green and blue. For example {0x10, 0x20, 0x30, 0xAA} gives 0xAA102030
// with alpha and 0x00102030 without.
std::uint32_t Colour(const PicPicture& picture, int x, int y, bool alpha)
{
    const std::uint8_t* p = picture.At(x, y);
    return static_cast<std::uint32_t>(alpha ? p[3] : 0) << 24 | p[0] << 16 | p[1] << 8 | p[2];
}

// One pixel of red 0x10, green 0x20, blue 0x30 and alpha 0xAA, in mixed runs.
PicPicture FirstPixelPicture()
{
    PicPicture picture = PatternPicture(5, 4, 4);
    // The pattern's other pixels depend on the seed, so only this pixel has a value fixed enough
    // for each case's firstPixel.
    const std::uint8_t first[4] = {0x10, 0x20, 0x30, 0xAA};
    std::copy(first, first + 4, picture.At(0, 0));
    return picture;
}

TEST(PicImage, LoadsColourWithAndWithoutAlpha)
{
    struct Case {
        const char* name;
        std::uint8_t compression;
        bool alpha;
        int colorKind;
        int bits;
        std::uint32_t firstPixel;
    };
    // With alpha the image reports colour kind 8 and 32 bits; colour alone gives kind 0 and 24
    // bits.
    const Case cases[] = {
        {"colour and alpha, mixed runs", PicMixed, true, 8, 32, 0xAA102030},
        {"colour only, stored", PicStored, false, 0, 24, 0x00102030},
    };
    const PicPicture picture = FirstPixelPicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(EncodePic(picture, c.compression, c.alpha), ".pic");
        PicImage image;
        ASSERT_EQ(image.Load(file.c_str()), 1);
        EXPECT_EQ(image.Width(), 5);
        EXPECT_EQ(image.Height(), 4);
        EXPECT_EQ(image.ColorKind(), c.colorKind);
        EXPECT_EQ(image.PixelBits(), c.bits);
        EXPECT_EQ(image.ColorBits(), c.bits);
        EXPECT_EQ(image.PaletteCount(), 0);
        EXPECT_EQ(image.GetPixel(0, 0, 0), c.firstPixel);
        // GetPixel is called with 0 above and 1 here, and both are expected to give the same
        // packed value.
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x)
                EXPECT_EQ(image.GetPixel(x, y, 1), Colour(picture, x, y, c.alpha)) << x << ", " << y;
        }
    }
}

TEST(PicImage, DepthFollowsTheAlphaChannel)
{
    const PicPicture picture = PatternPicture(3, 2, 5);
    struct Case {
        const char* name;
        std::vector<PicPacketSpec> packets;
        int bits;
    };
    // Depth depends on whether any packet carries the alpha bit (0x10), not on how many packets
    // there are. One 0xF0 packet gives 32 bits; two colour-only packets give 24.
    const Case cases[] = {
        {"four channels in one packet", {{0xF0, PicMixed}}, 32},
        {"colour twice", {{0xE0, PicMixed}, {0xE0, PicStored}}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(EncodePic(picture, c.packets), ".pic");
        PicImage image;
        ASSERT_EQ(image.Load(file.c_str()), 1);
        EXPECT_EQ(image.PixelBits(), c.bits);
        EXPECT_EQ(image.ColorKind(), c.bits == 32 ? 8 : 0);
    }
}

TEST(PicImage, RefusesFilesItCannotHold)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Bytes header = PicHeaderFor(2, 2);
    // The descriptor's chain flag is 1, but the file ends without the next descriptor.
    Bytes chainedCut = header;
    AppendPicPacket(chainedCut, 1, 8, PicMixed, 0xE0);
    Bytes noChannel = header;
    AppendPicPacket(noChannel, 0, 8, PicMixed, 0x00);
    // Sixty-four bytes of scan lines follow, so the zero mask, not a short file, is the reason for
    // refusal.
    noChannel.resize(noChannel.size() + 64, 0);
    // Builds a header for the given size with one colour packet and no scan lines at all.
    const auto huge = [](int width, int height) {
        Bytes bytes = PicHeaderFor(width, height);
        AppendPicPacket(bytes, 0, 8, PicMixed, 0xE0);
        return bytes;
    };
    // 32768 x 16384 x 4 is exactly 2^31, one byte more than a signed 32-bit size can hold.
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the header", Bytes(header.begin(), header.end() - 1)},
        {"header without a packet list", header},
        {"packet list cut short", chainedCut},
        {"packet without a channel", noChannel},
        {"65535 x 65535", huge(65535, 65535)},
        {"32768 x 16384, a buffer of 2^31 bytes", huge(32768, 16384)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.bytes, ".pic");
        PicImage image;
        // A refused load must leave width, height and every pixel at 0.
        EXPECT_EQ(image.Load(file.c_str()), 0);
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Height(), 0);
        EXPECT_EQ(image.GetPixel(0, 0, 0), 0u);
    }
    PicImage image;
    // A path that names no file is refused the same way.
    EXPECT_EQ(image.Load(FreshTempPath(".pic").c_str()), 0);
}

TEST(PicImage, KeepsWhatArrivesOfScanLinesThatEndEarly)
{
    const PicPicture picture = PatternPicture(4, 3, 6);
    Bytes bytes = EncodePic(picture, PicStored, true);
    bytes.resize(bytes.size() - 4 - 1);  // the last row's 4 alpha bytes, and one colour value
    const TempFile file(bytes, ".pic");
    PicImage image;
    ASSERT_EQ(image.Load(file.c_str()), 1);
    // Stored rows hold their colour triplets followed by their alpha bytes. The cut therefore
    // takes all of row 2's alpha and one blue value, while row 1 stays whole.
    EXPECT_EQ(image.GetPixel(0, 1, 0), Colour(picture, 0, 1, true));
    EXPECT_EQ(image.GetPixel(2, 2, 0), Colour(picture, 2, 2, false));
    EXPECT_EQ(image.GetPixel(3, 2, 0), 0u);  // its blue was cut off
}

TEST(PicImage, WritingSideDoesNothing)
{
    const PicPicture picture = PatternPicture(2, 2, 7);
    const TempFile file(EncodePic(picture, PicMixed, true), ".pic");
    PicImage image;
    ASSERT_EQ(image.Load(file.c_str()), 1);
    const std::uint32_t before = image.GetPixel(1, 1, 0);
    // SetPixel, SetPaletteColor, Create and Save are all expected to leave the loaded picture as
    // it was. Create and Save return 0, and Save must not create a file.
    image.SetPixel(1, 1, 0x12345678, 0);
    image.SetPaletteColor(0, 0x12345678);
    EXPECT_EQ(image.GetPixel(1, 1, 0), before);
    EXPECT_EQ(image.GetPaletteColor(0), 0u);
    EXPECT_EQ(image.Create(32, 8, 0, 0, 4, 4, 0, 0), 0);
    EXPECT_EQ(image.Width(), 2);
    const std::string savePath = FreshTempPath(".pic");
    EXPECT_EQ(image.Save(savePath.c_str()), 0);
    EXPECT_EQ(std::fopen(savePath.c_str(), "rb"), nullptr);
}

TEST(PicImage, ReleaseLeavesAnEmptyImage)
{
    const TempFile file(EncodePic(PatternPicture(3, 3, 8), PicMixed, false), ".pic");
    PicImage image;
    image.Release();  // never loaded: nothing to free
    ASSERT_EQ(image.Load(file.c_str()), 1);
    ASSERT_EQ(image.Load(file.c_str()), 1);  // the first picture is given back, not leaked
    image.Release();
    image.Release();
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 0u);
}

TEST(PicImage, PixelsOutsideThePictureReadAsZero)
{
    PicPicture picture(2, 2);
    std::fill(picture.rgba.begin(), picture.rgba.end(), std::uint8_t{0xFF});
    const TempFile file(EncodePic(picture, PicMixed, true), ".pic");
    PicImage image;
    ASSERT_EQ(image.Load(file.c_str()), 1);
    // Every pixel inside the picture is 0xFF, so a read that wrongly landed inside would not come
    // back as 0.
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{2, 0}, std::pair{0, -1}, std::pair{0, 2}})
        EXPECT_EQ(image.GetPixel(x, y, 0), 0u) << x << ", " << y;
}

}  // namespace
