#include "image/ColorCodec.h"
#include "zit/ZitFormats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The codecs are made from the table's fields: every stored value of every 8- and 16-bit layout
// decodes, and every colour's channels encode, as the layouts' shifts and masks written out by
// hand say, so a field off by a bit shows in some value.
TEST(ColorLayout, EveryValueDecodesAndEncodesAsTheWrittenOutShiftsSay)
{
    struct Layout {
        int bits;
        int kind;
        std::uint32_t (*decode)(std::uint32_t v);
        std::uint32_t (*encode)(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b);
    };
    const Layout layouts[] = {
        {8, 0, [](std::uint32_t v) { return PackColor(0, v & 0xE0, (v & 0x1C) << 3, (v & 0x03) << 6); },
         [](std::uint32_t, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
             return (r & 0xE0) | ((g & 0xE0) >> 3) | (b >> 6);
         }},
        {16, RGB565, [](std::uint32_t v) { return PackColor(0, (v >> 8) & 0xF8, (v >> 3) & 0xFC, (v & 0x1F) << 3); },
         [](std::uint32_t, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
             return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
         }},
        {16, ARGB1555,
         [](std::uint32_t v) {
             return PackColor(((v >> 15) & 1) * 0xFF, (v >> 7) & 0xF8, (v >> 2) & 0xF8, (v & 0x1F) << 3);
         },
         [](std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
             return ((a & 0x80) << 8) | ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
         }},
        {16, ARGB4444,
         [](std::uint32_t v) { return PackColor((v >> 8) & 0xF0, (v >> 4) & 0xF0, v & 0xF0, (v & 0x0F) << 4); },
         [](std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
             return ((a & 0xF0) << 8) | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4);
         }},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(testing::Message() << layout.bits << "-bit kind " << layout.kind);
        for (std::uint32_t value = 0; value < 1u << layout.bits; ++value)
            ASSERT_EQ(DecodeColorValue(value, layout.bits, layout.kind), layout.decode(value)) << std::hex << value;
        // Channels that differ from one another in every bit a field keeps.
        for (std::uint32_t channel = 0; channel <= 0xFF; ++channel) {
            const std::uint32_t a = channel, r = channel ^ 0x5A, g = channel ^ 0xA5, b = 0xFF - channel;
            ASSERT_EQ(EncodeColorValue(PackColor(a, r, g, b), layout.bits, layout.kind), layout.encode(a, r, g, b))
                << std::hex << channel;
        }
    }
}

// The formats a writer makes are made from the layouts: these codes and names are what stored
// files, the zit tool's command line and the desktop loaders' magic depend on, in this order.
TEST(ZitFormats, TheTableMadeFromTheLayouts)
{
    struct Row {
        int code;
        const char* name;
        const char* layout;
        int paletteLimit;
    };
    const Row expected[] = {
        {0x0801, "rgb332", "RGB332", 0},
        {0x1002, "rgb565", "RGB565", 0},
        {0x1012, "argb1555", "ARGB1555", 0},
        {0x1042, "argb4444", "ARGB4444", 0},
        {0x1803, "rgb888", "RGB888", 0},
        {0x2084, "argb8888", "ARGB8888", 0},
        {0x8802, "pal8-rgb565", "RGB565", 256},
        {0x8812, "pal8-argb1555", "ARGB1555", 256},
        {0x8842, "pal8-argb4444", "ARGB4444", 256},
        {0x8803, "pal8-rgb888", "RGB888", 256},
        {0x8884, "pal8-argb8888", "ARGB8888", 256},
        {0x8402, "pal4-rgb565", "RGB565", 16},
        {0x8403, "pal4-rgb888", "RGB888", 16},
    };
    ASSERT_EQ(std::size(zitFormats), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(zitFormats[i].code, expected[i].code);
        EXPECT_EQ(std::string(zitFormats[i].name), expected[i].name);
        EXPECT_EQ(std::string(zitFormats[i].Layout()), expected[i].layout);
        EXPECT_EQ(zitFormats[i].paletteLimit, expected[i].paletteLimit);
        EXPECT_EQ(FindZitFormat(expected[i].name), &zitFormats[i]);
        EXPECT_EQ(FindZitFormat(expected[i].code), &zitFormats[i]);
    }
}

// The kind chooses only among the layouts of one width; a width or kind of no layout has none.
TEST(ColorLayout, FindsTheLayoutThatReadsAWidthAndKind)
{
    struct Case {
        int bits;
        int kind;
        const char* name;  // nullptr: none
        bool alpha;
    };
    const Case cases[] = {
        {8, 0, "RGB332", false},   {8, 9, "RGB332", false},   {16, 0, "RGB565", false}, {16, 1, "ARGB1555", true},
        {16, 4, "ARGB4444", true}, {16, 2, nullptr, false},   {16, 8, nullptr, false},  {24, 3, "RGB888", false},
        {32, 0, "ARGB8888", true}, {32, 8, "ARGB8888", true}, {12, 0, nullptr, false},  {4, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit kind " << c.kind);
        const char* name = ColorLayoutName(c.bits, c.kind);
        EXPECT_EQ(name == nullptr ? std::string("none") : std::string(name),
                  c.name == nullptr ? std::string("none") : std::string(c.name));
        EXPECT_EQ(ColorLayoutHasAlpha(c.bits, c.kind), c.alpha);
    }
}

}  // namespace
