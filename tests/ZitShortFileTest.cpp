// A ZIT file cut short loads as the same file zero-padded to the length its header announces:
// Load reads only the bytes the file holds and the rest of every block stays zero.
#include "TestFiles.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

namespace {

// 5 x 3 pixels of 8-bit indices into 20 ARGB1555 entries: 16 + 40 + 15 bytes.
Bytes PalettizedFile()
{
    Bytes bytes = {0x5A, 0x54};
    AppendLe16(bytes, 0x8812);
    AppendLe16(bytes, 20);
    AppendLe16(bytes, 0);
    AppendLe16(bytes, 5);
    AppendLe16(bytes, 3);
    AppendLe32(bytes, 0);
    for (int i = 0; i < 40 + 15; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 29 + 7));
    return bytes;
}

void ExpectSamePicture(const ZitImage& loaded, const ZitImage& expected)
{
    ASSERT_EQ(loaded.Width(), expected.Width());
    ASSERT_EQ(loaded.Height(), expected.Height());
    ASSERT_EQ(loaded.PaletteCount(), expected.PaletteCount());
    for (int index = 0; index < expected.PaletteCount(); ++index)
        EXPECT_EQ(loaded.GetPaletteColor(index), expected.GetPaletteColor(index)) << "entry " << index;
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            EXPECT_EQ(loaded.GetPixel(x, y, 1), expected.GetPixel(x, y, 1)) << x << ", " << y;
}

}  // namespace

TEST(ZitShortFile, LoadsAsTheFileZeroPaddedToItsFullLength)
{
    const Bytes whole = PalettizedFile();
    // Inside the header, at the palette, inside it, at the pixels, inside them, whole.
    for (std::size_t length : {std::size_t{0}, std::size_t{9}, std::size_t{16}, std::size_t{33}, std::size_t{56},
                               std::size_t{60}, whole.size()}) {
        SCOPED_TRACE(testing::Message() << "cut at " << length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        Bytes padded = cut;
        padded.resize(whole.size(), 0);
        const TempFile cutFile(cut, ".zit");
        const TempFile paddedFile(padded, ".zit");
        ZitImage loaded;
        ZitImage expected;
        ASSERT_EQ(loaded.Load(cutFile.c_str()), 1);
        ASSERT_EQ(expected.Load(paddedFile.c_str()), 1);
        ExpectSamePicture(loaded, expected);
    }
}
