// One ZitImage asked to hold one texture after another: a Load or Create that fails leaves it
// empty, with no block of the texture before kept under the header it read, and the image
// takes the next texture as a new one would.
#include "TestFiles.h"
#include "ZitFormatCases.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const ZitFormatCase& FormatCase(int format)
{
    static const std::vector<ZitFormatCase> cases = ZitFormatCases();
    for (const ZitFormatCase& c : cases) {
        if (c.format == format)
            return c;
    }
    return cases.front();
}

Bytes TextureFile(int format)
{
    const ZitFormatCase& c = FormatCase(format);
    return ZitFile(c.format, c.paletteCount, 0, 2, 2, c.palette, c.pixels);
}

void ExpectEmpty(ZitImage& image)
{
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.PaletteCount(), 0);
    EXPECT_EQ(image.PixelBits(), 0);
    EXPECT_EQ(image.PixelBlock(), nullptr);
    // Every index a header could announce: nothing is read or written (the sanitizers watch).
    for (int index = -1; index <= 0x10000; index += 7) {
        EXPECT_EQ(image.GetPaletteColor(index), 0u) << index;
        image.SetPaletteColor(index, 0xFFFFFFFF);
    }
    EXPECT_EQ(image.GetPixel(0, 0, 0), 0u);
    EXPECT_EQ(image.GetPixel(1, 1, 1), 0u);
    image.SetPixel(1, 1, 0xFFFFFFFF, 0);
}

void ExpectTexture(const ZitImage& image, int format)
{
    const ZitFormatCase& c = FormatCase(format);
    EXPECT_EQ(image.Header().format, format);
    EXPECT_EQ(image.PaletteCount(), c.paletteCount);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(image.GetPixel(i % 2, i / 2, 0), c.colors[static_cast<std::size_t>(i)]) << "pixel " << i;
        EXPECT_EQ(image.GetPixel(i % 2, i / 2, 1), c.indices[static_cast<std::size_t>(i)]) << "raw pixel " << i;
    }
}

TEST(ZitReuse, ALoadOrCreateThatFailsLeavesTheImageEmpty)
{
    const TempFile palettized(TextureFile(0x8884));  // 3 entries of 4 bytes
    const TempFile direct(TextureFile(0x2084));
    // The first ten bytes of a header announcing 65535 entries: read, but no whole header.
    const TempFile shortFile(Bytes{0x5A, 0x54, 0x84, 0x88, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00});
    const TempFile oversized(ZitHeaderFile(0x8884, 0xFFFF, 0, 65535, 65535));
    const std::string missing = FreshTempPath(".zit");

    using Step = std::function<int(ZitImage&)>;
    const auto load = [](const TempFile& file) -> Step {
        return [&file](ZitImage& image) { return image.Load(file.c_str()); };
    };
    struct Case {
        const char* name;
        Step first;
        Step failing;
    };
    const Case cases[] = {
        {"palettized, then a file shorter than a header", load(palettized), load(shortFile)},
        {"direct, then a file shorter than a header", load(direct), load(shortFile)},
        {"palettized, then a texture too large for its file", load(palettized), load(oversized)},
        {"palettized, then a missing file", load(palettized),
         [&](ZitImage& image) { return image.Load(missing.c_str()); }},
        {"created palettized, then a file shorter than a header",
         [](ZitImage& image) { return image.Create(32, 8, 256, 8, 2, 2, 0, 0); }, load(shortFile)},
        // 65535 x 65535 at 32 bits is more than a 32-bit block holds.
        {"palettized, then a Create that cannot have its blocks", load(palettized),
         [](ZitImage& image) { return image.Create(32, 8, 0, 0, 65535, 65535, 0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZitImage image;
        ASSERT_EQ(c.first(image), 1);
        EXPECT_EQ(c.failing(image), 0);
        ExpectEmpty(image);
        // And back: the image takes a texture of either kind as a new one would.
        ASSERT_EQ(image.Load(palettized.c_str()), 1);
        ExpectTexture(image, 0x8884);
        ASSERT_EQ(image.Load(direct.c_str()), 1);
        ExpectTexture(image, 0x2084);
        EXPECT_EQ(image.GetPaletteColor(0), 0u);
        ASSERT_EQ(image.Load(palettized.c_str()), 1);
        ExpectTexture(image, 0x8884);
    }
}

TEST(ZitReuse, PaletteAccessStaysInsideThePaletteBlock)
{
    // 4-bit indices with 16-bit entries: 11 entries, 22 bytes; the header's count is the bound.
    const ZitFormatCase& c = FormatCase(0x8402);
    const TempFile file(ZitFile(c.format, c.paletteCount, 0, 2, 2, c.palette, c.pixels));
    ZitImage image;
    ASSERT_EQ(image.Load(file.c_str()), 1);
    for (int index = -1; index <= 300; ++index) {
        image.SetPaletteColor(index, 0xFFFFFFFF);
        const std::uint32_t expected = index >= 0 && index < c.paletteCount ? 0x00F8FCF8u : 0u;
        EXPECT_EQ(image.GetPaletteColor(index), expected) << index;
    }
}

}  // namespace
