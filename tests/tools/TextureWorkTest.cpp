// The texture work of zit import, below the command line: the values a layout shows, palettes
// built for pictures with too many colours, dithering, filtered levels and alpha coverage.
#ifdef SPI_NATIVE_TOOLS

#include "tools/zit/ImportSource.h"
#include "tools/zit/LevelMapping.h"
#include "tools/zit/Quantiser.h"
#include "tools/zit/Resample.h"
#include "tools/zit/ShownValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// Builds a width x height level and copies `colors` into it in row order. Colours past Count() are
// dropped, and texels past the end of `colors` keep what Allocate gave them. A failed Allocate is
// recorded as a test failure, but the level is still returned.
ColorLevel MakeLevel(int width, int height, const std::vector<std::uint32_t>& colors)
{
    ColorLevel level;
    EXPECT_TRUE(level.Allocate(width, height));
    for (std::size_t i = 0; i < colors.size() && i < level.Count(); ++i)
        level.colors[i] = colors[i];
    return level;
}

ColorLevel Flat(int width, int height, std::uint32_t color)
{
    // Multiplies in size_t, so the texel count is not formed in int arithmetic; 64 x 64 gives 4096
    // copies of `color`.
    return MakeLevel(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, color));
}

// Averages one channel over every texel as Channel reads it (0 red, 1 green, 2 blue, 3 alpha in
// the cases below). The dithering tests compare this mean with the flat source value.
double MeanOf(const ColorLevel& level, int channel)
{
    double sum = 0;
    for (std::size_t i = 0; i < level.Count(); ++i)
        sum += Channel(level.colors[i], channel);
    return sum / static_cast<double>(level.Count());
}

// Returns the largest difference among the four channels, not their sum. 0xFF808080 against
// 0xFF7F8081 is 1, so a `within` of 1 allows one step in every channel at once.
int Distance(std::uint32_t a, std::uint32_t b)
{
    int distance = 0;
    for (int c = 0; c < 4; ++c)
        distance = std::max(distance, std::abs(Channel(a, c) - Channel(b, c)));
    return distance;
}

}  // namespace

// Each case names a channel, a requested 0-255 value, the nearest value the format can show and
// whether the format stores the channel at all. With 5 bits, red shows in steps of 8: 4 sits
// halfway between 0 and 8 and goes down, 5 goes up to 8, and 255 can only reach 248. 6-bit green
// tops out at 252, and RGB332's 2-bit blue takes 100 to 128.
TEST(TextureWorkTest, ShownValuesAreTheCodecsOwn)
{
    struct Case {
        const char* name;
        int colorBits, colorKind, channel, value, nearest;
        bool stored;
    };
    const Case cases[] = {
        {"5-bit red, tie goes down", 16, RGB565, 0, 4, 0, true},
        {"5-bit red, rounds up", 16, RGB565, 0, 5, 8, true},
        {"5-bit red, top", 16, RGB565, 0, 255, 248, true},
        {"6-bit green", 16, RGB565, 1, 255, 252, true},
        {"2-bit blue of RGB332", 8, 0, 2, 100, 128, true},
        {"ARGB1555 alpha below half", 16, ARGB1555, 3, 100, 0, true},
        {"ARGB1555 alpha above half", 16, ARGB1555, 3, 200, 255, true},
        {"ARGB4444 alpha reads 0xF0 at most", 16, ARGB4444, 3, 255, 240, true},
        {"RGB888 keeps no alpha", 24, 0, 3, 200, 0, false},
        {"ARGB8888 shows every value", 32, ARGB8888, 1, 77, 77, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownValues shown(c.colorBits, c.colorKind);
        EXPECT_EQ(shown.Nearest(c.channel, c.value), c.nearest);
        EXPECT_EQ(shown.Stores(c.channel), c.stored);
    }
    // A 24-bit format shows every value of each channel it stores and reports Exact. RGB565 rounds
    // red, green and blue, so it does not.
    EXPECT_TRUE(ShownValues(24, 0).Exact());
    EXPECT_FALSE(ShownValues(16, RGB565).Exact());
}

// The limits of palettes: what fits keeps its colours in the order they appear; one more colour
// than the palette holds stops the count at once.
TEST(TextureWorkTest, GatheringStopsPastThePalette)
{
    const ZitFormat& pal8 = *FindZitFormat("pal8-rgb888");
    const ZitFormat& pal4 = *FindZitFormat("pal4-rgb565");
    const ZitFormat& pal4rgb888 = *FindZitFormat("pal4-rgb888");
    std::vector<std::uint32_t> colors;
    // 0x010203 is odd, so i * 0x010203 differs modulo 2^24 for every i up to 256, and the 257
    // colours are all distinct. Where the product spills into the top byte (from i = 254 on),
    // OR-ing 0xFF000000 still leaves each colour opaque.
    for (std::uint32_t i = 0; i < 257; ++i)
        colors.push_back(0xFF000000u | i * 0x010203u);
    struct Case {
        const char* name;
        const ZitFormat& format;
        ColorLevel level;
        int count;
    };
    const Case cases[] = {
        {"1 x 1", pal8, Flat(1, 1, 0xFF123456), 1},
        {"one colour", pal8, Flat(5, 3, 0xFF123456), 1},
        {"exactly 256", pal8, MakeLevel(256, 1, colors), 256},
        {"257", pal8, MakeLevel(257, 1, colors), 257},
        // Colours that RGB565 entries cannot tell apart are one entry.
        {"16 as RGB565 entries", pal4, MakeLevel(16, 4, std::vector<std::uint32_t>(64, 0xFF000000)), 1},
        {"17 in 4 bits", pal4rgb888, MakeLevel(17, 1, std::vector<std::uint32_t>(colors.begin(), colors.begin() + 17)),
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t entries[256];
        ColorLevel indices;
        // GatherPalette returns the count and fills `entries` and the per-texel `indices` level.
        EXPECT_EQ(GatherPalette(c.level, c.format, entries, &indices), c.count);
        // Entries and indices are checked only when the count fits the limit. There, each texel's
        // entry must equal its colour after a round trip through the format's entry encoding, so
        // the 64 black texels of the RGB565 case all point at the one entry.
        if (c.count <= c.format.paletteLimit) {
            for (std::size_t i = 0; i < c.level.Count(); ++i)
                EXPECT_EQ(entries[indices.colors[i]],
                          DecodeColorValue(EncodeColorValue(c.level.colors[i], c.format.colorBits, c.format.colorKind),
                                           c.format.colorBits, c.format.colorKind));
        }
    }
}

TEST(TextureWorkTest, BuiltPalettesStayNearTheColours)
{
    // 257 greys into 256 entries: every grey within one step of its entry. 64 greys 4 apart into
    // 16: groups of four at best, each within 6 of its mean, 7 with rounding (and half a 5-bit
    // step more).
    struct Case {
        const char* name;
        int colorCount, limit, colorBits, colorKind, within;
    };
    const Case cases[] = {
        {"257 greys into 256", 257, 256, 24, 0, 1},
        {"64 greys into 16", 64, 16, 24, 0, 7},
        {"64 greys into 16 RGB565 entries", 64, 16, 16, RGB565, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> colors;
        for (int i = 0; i < c.colorCount; ++i) {
            // Integer division spreads the greys over 0 to 255. With 64 colours, i = 1 gives 4 and
            // i = 63 gives 255, about 4 apart; with 257, neighbours differ by 0 or 1. The alpha
            // byte is 0 in every grey.
            const std::uint32_t grey = static_cast<std::uint32_t>(i * 255 / (c.colorCount - 1));
            colors.push_back(grey * 0x010101u);
        }
        const ColorLevel level = MakeLevel(c.colorCount, 1, colors);
        const ColorLevel* levels[] = {&level};
        const ShownValues shown(c.colorBits, c.colorKind);
        std::uint32_t entries[256];
        // With more greys than `limit`, the builder is expected to fill every entry. Each entry
        // must already be a colour the format shows, so NearestColor returns it unchanged.
        const int count = BuildPalette(levels, 1, shown, c.limit, false, entries);
        ASSERT_EQ(count, c.limit);
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(shown.NearestColor(entries[k]), entries[k]) << "entry " << k << " is not a shown colour";
        // Each grey is matched to its nearest entry through a matcher over exactly `count`
        // entries. The widest channel gap must then stay within the case's bound.
        PaletteMatcher matcher(entries, count, false);
        for (const std::uint32_t color : colors)
            EXPECT_LE(Distance(entries[matcher.Nearest(color)], color), c.within) << std::hex << color;
    }
}

TEST(TextureWorkTest, TransparentColoursCostNothingInAPaletteWithAlpha)
{
    // Eight transparent colours and two opaque ones, into 2 entries: the opaque ones may not
    // share an entry, as the transparent ones, all alike once premultiplied, need only one.
    std::vector<std::uint32_t> colors;
    // i * 0x00203040 stays below 2^24 for i up to 7 (7 gives 0xE151C0), so all eight colours have
    // alpha 0 and differ only in RGB; i = 0 gives 0 itself.
    for (std::uint32_t i = 0; i < 8; ++i)
        colors.push_back(i * 0x00203040u);
    colors.push_back(0xFFFF0000);
    colors.push_back(0xFF0000FF);
    const ColorLevel level = MakeLevel(10, 1, colors);
    const ColorLevel* levels[] = {&level};
    const ShownValues shown(32, ARGB8888);
    std::uint32_t entries[256];
    // Three entries are asked for and all three are expected: one for each opaque colour and one
    // left for the eight transparent ones.
    ASSERT_EQ(BuildPalette(levels, 1, shown, 3, false, entries), 3);
    PaletteMatcher matcher(entries, 3, true);
    EXPECT_EQ(entries[matcher.Nearest(0xFFFF0000)], 0xFFFF0000u);
    EXPECT_EQ(entries[matcher.Nearest(0xFF0000FF)], 0xFF0000FFu);
    // With the matcher built with true here, a transparent white that is none of the inputs still
    // lands on an entry of alpha 0.
    EXPECT_EQ(entries[matcher.Nearest(0x00FFFFFF)] >> 24, 0u);
}

TEST(TextureWorkTest, DitheringKeepsTheMeanThatTruncationLoses)
{
    struct Case {
        const char* name;
        int colorBits, colorKind;
        std::uint32_t color;
        int channel;
    };
    // Each colour sits between two shown values. Red 5 lies between 0 and 8, and green 0x82 = 130
    // between 128 and 132. Alpha 0x55 = 85 is about a third of 255 under one bit, and 0x28 = 40
    // falls between 4-bit steps. A flat 64 x 64 level then needs the dithered texels to mix the
    // two neighbours in proportion.
    const Case cases[] = {
        {"5-bit red between 0 and 8", 16, RGB565, 0xFF050000, 0},
        {"6-bit green between 128 and 132", 16, RGB565, 0xFF008200, 1},
        {"2-bit blue", 8, 0, 0xFF000050, 2},
        {"1-bit alpha at a third", 16, ARGB1555, 0x55808080, 3},
        {"4-bit alpha", 16, ARGB4444, 0x28808080, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownValues shown(c.colorBits, c.colorKind);
        const ColorLevel level = Flat(64, 64, c.color);
        ColorLevel dithered;
        // Every dithered texel must be a shown colour, and the channel mean must stay within 1.5
        // of the source value. Rounding red 5 down to 0 alone would leave the mean 5 away.
        ASSERT_TRUE(NarrowLevel(level, shown, Dithering::ColourAndAlpha, dithered));
        for (std::size_t i = 0; i < dithered.Count(); ++i)
            ASSERT_EQ(shown.NearestColor(dithered.colors[i]), dithered.colors[i]) << "not a shown colour";
        // Error carried past the picture's edges is lost: at one bit, a little more than 1.
        EXPECT_NEAR(MeanOf(dithered, c.channel), Channel(c.color, c.channel), 1.5);
        // Alpha kept for an alpha test is rounded alone.
        ColorLevel colourOnly;
        // With ColourOnly, a flat alpha rounds to one shown value in every texel, so its mean is
        // exactly shown.Nearest of the source alpha. The colour channels are dithered as under
        // ColourAndAlpha, so their means must agree exactly.
        ASSERT_TRUE(NarrowLevel(level, shown, Dithering::ColourOnly, colourOnly));
        if (c.channel == 3)
            EXPECT_EQ(MeanOf(colourOnly, 3), shown.Nearest(3, Channel(c.color, 3)));
        else
            EXPECT_EQ(MeanOf(colourOnly, c.channel), MeanOf(dithered, c.channel));
        // Without --dither the colours go to storing, which keeps the top bits.
        ColorLevel plain;
        // With Dithering::None, the first texel must still equal the source colour exactly.
        ASSERT_TRUE(NarrowLevel(level, shown, Dithering::None, plain));
        EXPECT_EQ(plain.colors[0], c.color);
    }
}

TEST(TextureWorkTest, DitheringToAPaletteMixesItsEntries)
{
    // Both entries have alpha 0 and the 24-bit shown values carry no alpha, so only RGB decides.
    // Index 1 is white, so the sum of indices counts white texels. Grey 0x40 is 64/255 ≈ 0.251 of
    // the way to white, so about 64 of the 256 texels should pick white.
    const std::uint32_t entries[] = {0x00000000, 0x00FFFFFF};
    PaletteMatcher matcher(entries, 2, false);
    const ShownValues shown(24, 0);
    const ColorLevel grey = Flat(16, 16, 0xFF404040);
    ColorLevel indices;
    ASSERT_TRUE(MapLevelToPalette(grey, shown, entries, matcher, Dithering::ColourAndAlpha, indices));
    double white = 0;
    for (std::size_t i = 0; i < indices.Count(); ++i)
        white += indices.colors[i];
    EXPECT_NEAR(white / static_cast<double>(indices.Count()), 0x40 / 255.0, 0.02);
    // Without dithering, each texel takes the nearer entry. 0x40 is 64 from black and 191 from
    // white, so index 0 is expected; only the first texel is checked.
    ASSERT_TRUE(MapLevelToPalette(grey, shown, entries, matcher, Dithering::None, indices));
    EXPECT_EQ(indices.colors[0], 0u);
}

TEST(TextureWorkTest, FilteredLevels)
{
    const std::uint32_t green = 0xFF28A028;  // (40, 160, 40)
    struct Case {
        const char* name;
        ColorLevel source;
        ResampleSettings settings;
        std::uint32_t expected;
        int within;
    };
    // Each 2 x 2 source is reduced to one texel. The plain checker averages 0 and 255 to 127.5,
    // hence 0x80 within 1; in linear light the average is linear 0.5, which the sRGB curve encodes
    // as about 188, 0xBC. Beside transparent black, the unweighted box halves every channel,
    // giving alpha 0x80, red 20 and green 80. Weighting by alpha lets only the green texels set
    // the colour, so it stays (40, 160, 40) with alpha still 0x80.
    const Case cases[] = {
        {"checker in gamma space",
         MakeLevel(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}),
         {ResampleFilter::Box, false, false},
         0xFF808080,
         1},
        {"checker in linear light",
         MakeLevel(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}),
         {ResampleFilter::Box, true, false},
         0xFFBCBCBC,
         1},
        {"beside transparent black, unweighted",
         MakeLevel(2, 2, {green, 0, green, 0}),
         {ResampleFilter::Box, false, false},
         0x80145014,
         1},
        {"beside transparent black, weighted by alpha",
         MakeLevel(2, 2, {green, 0, green, 0}),
         {ResampleFilter::Triangle, false, true},
         0x8028A028,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorLevel scaled;
        // ResizeLevel writes the 1 x 1 result into `scaled`; the check allows one step in the
        // worst channel.
        ASSERT_TRUE(ResizeLevel(c.source, 1, 1, c.settings, scaled));
        EXPECT_LE(Distance(scaled.colors[0], c.expected), c.within) << std::hex << scaled.colors[0];
    }
}

TEST(TextureWorkTest, KeptCoverageMatchesTheShareAsked)
{
    // A soft level: alpha 0 to 255 across 256 texels; half of them reach 128.
    std::vector<std::uint32_t> ramp;
    // a << 24 puts 0 to 255 in the alpha byte with RGB 0. With a threshold of 128, exactly 128
    // texels (128 to 255) are covered before any change.
    for (std::uint32_t a = 0; a < 256; ++a)
        ramp.push_back(a << 24);
    // For each share, a fresh ramp is adjusted and must then cover that share within 0.01, about
    // 2.5 of the 256 texels. 0.1 and 0.3 ask for less than the ramp's half, and 0.9 for more.
    for (const double share : {0.1, 0.3, 0.5, 0.9}) {
        SCOPED_TRACE(share);
        ColorLevel level = MakeLevel(256, 1, ramp);
        KeepAlphaCoverage(level, 128, share);
        EXPECT_NEAR(AlphaCoverage(level, 128), share, 0.01);
    }
    // No alpha at all cannot be lifted; a threshold of 0 covers everything already.
    ColorLevel clear = Flat(4, 4, 0x00FFFFFF);
    // Every texel has alpha 0 here, and the coverage is expected to stay 0 even though a half was
    // asked.
    KeepAlphaCoverage(clear, 128, 0.5);
    EXPECT_EQ(AlphaCoverage(clear, 128), 0.0);
}

#endif
