// A mipmap chain handed to the writer finished (SetLevelPixel): stored as given, not averaged,
// reported as the writer reports its own, and forgotten by the next Create.
#include "TestFiles.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Saves and loads back; what Save printed goes to `printed`.
bool SaveAndLoad(ZitImage& image, ZitImage& loaded, std::string& printed)
{
    const std::string path = FreshTempPath(".zit");
    testing::internal::CaptureStdout();
    const int saved = image.Save(path.c_str());
    std::fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    const int read = loaded.Load(path.c_str());
    std::remove(path.c_str());
    return saved == 1 && read == 1;
}

}  // namespace

TEST(ZitGivenLevelsTest, GivenLevelsAreStoredAsGiven)
{
    struct Case {
        const char* name;
        int colorBits, colorKind, paletteCount, indexBits;
        std::uint32_t level0, level1, level2;  // colours, or indices with a palette
    };
    const Case cases[] = {
        {"argb8888", 32, ARGB8888, 0, 0, 0xFF000000, 0x80BBCCDD, 0x11223344},
        {"rgb565 narrowed as level 0 is", 16, RGB565, 0, 0, 0x00000000, 0x00FFFFFF, 0x00F8FCF8},
        {"8-bit indices", 24, 0, 4, 8, 0, 3, 2},
        // The 1 x 1 level of 4 bits has no byte of its own: nothing is stored and it reads 0.
        {"4-bit indices", 24, 0, 4, 4, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZitImage image;
        ASSERT_EQ(image.Create(c.colorBits, c.colorKind, c.paletteCount, c.indexBits, 4, 4, 0, ZitMipmapFlag), 1);
        for (int k = 0; k < c.paletteCount; ++k)
            image.SetPaletteColor(k, 0x00102030u * static_cast<std::uint32_t>(k + 1));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                image.SetPixel(x, y, c.level0, 1);
        }
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x)
                image.SetLevelPixel(1, x, y, c.level1, 1);
        }
        image.SetLevelPixel(2, 0, 0, c.level2, 1);
        // Outside the chain, and outside a level: no write anywhere.
        image.SetLevelPixel(3, 0, 0, c.level2, 1);
        image.SetLevelPixel(1, 2, 0, c.level2, 1);
        image.SetLevelPixel(1, 0, -1, c.level2, 1);

        ZitImage loaded;
        std::string printed;
        ASSERT_TRUE(SaveAndLoad(image, loaded, printed));
        EXPECT_EQ(printed, "MipmapLevel= 3\nlevel=1 2x2\nlevel=2 1x1\n");
        const int raw = c.paletteCount != 0 ? 1 : 0;
        const auto stored = [&](std::uint32_t value) {
            return raw != 0
                       ? value
                       : DecodeColorValue(EncodeColorValue(value, c.colorBits, c.colorKind), c.colorBits, c.colorKind);
        };
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(loaded.GetLevelPixel(1, x, y, raw), stored(c.level1));
        }
        EXPECT_EQ(loaded.GetLevelPixel(2, 0, 0, raw), stored(c.level2));
        EXPECT_EQ(loaded.GetPixel(3, 3, raw), stored(c.level0));
    }
}

TEST(ZitGivenLevelsTest, TheNextCreateAveragesAgain)
{
    ZitImage image;
    ASSERT_EQ(image.Create(32, ARGB8888, 0, 0, 2, 2, 0, ZitMipmapFlag), 1);
    image.SetLevelPixel(1, 0, 0, 0xFFFFFFFF, 0);
    ASSERT_EQ(image.Create(32, ARGB8888, 0, 0, 2, 2, 0, ZitMipmapFlag), 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            image.SetPixel(x, y, 0x40404040, 0);
    }
    ZitImage loaded;
    std::string printed;
    ASSERT_TRUE(SaveAndLoad(image, loaded, printed));
    EXPECT_EQ(loaded.GetLevelPixel(1, 0, 0, 0), 0x40404040u);
}
