/*
 * Tests the colour codec and raw pixel access. DecodeColorValue and EncodeColorValue are checked
 * against fixed rows for each width and kind. Every 8- and 16-bit stored value must come back
 * unchanged after decode then encode. ShownColor must widen only a 4-bit alpha. ReadRawValue,
 * WriteRawValue, PixelAddress and the pixel colour helpers are exercised on small byte buffers.
 * SCOPED_TRACE names each failing row by stored value, width and kind.
 */
#include "image/ColorCodec.h"
#include "image/RawPixels.h"

#include <gtest/gtest.h>

namespace {

// stored is the value as held in a pixel, and color is 0xAARRGGBB. color is the expected output in
// the decode rows and the input in the encode rows.
struct CodecCase {
    std::uint32_t stored;
    int bits;
    int kind;
    std::uint32_t color;
};

TEST(ColorCodec, DecodesEveryLayout)
{
    // Each field lands in its channel's top bits: for 0x07E0 as 565, green is 0x3F << 2 = 0xFC. At
    // 8, 24 and 32 bits the kind is ignored, and 24 bits drops the top byte. A 16-bit kind of 2 or
    // 8, or a width of 4 or 12, decodes to 0.
    const CodecCase cases[] = {
        {0xF800, 16, 0, 0x00F80000},
        {0x07E0, 16, 0, 0x0000FC00},
        {0x001F, 16, 0, 0x000000F8},
        {0xFFFF, 16, 0, 0x00F8FCF8},
        {0x7C00, 16, 1, 0x00F80000},
        {0x03E0, 16, 1, 0x0000F800},
        {0x7FFF, 16, 1, 0x00F8F8F8},
        {0xFFFF, 16, 1, 0xFFF8F8F8},
        {0x8000, 16, 1, 0xFF000000},
        {0xF000, 16, 4, 0xF0000000},
        {0x000F, 16, 4, 0x000000F0},
        {0xFFFF, 16, 4, 0xF0F0F0F0},
        {0xE0, 8, 3, 0x00E00000},
        {0x1C, 8, 0, 0x0000E000},
        {0x03, 8, 0, 0x000000C0},
        {0xFF, 8, 0, 0x00E0E0C0},
        {0x123456, 24, 7, 0x00123456},
        {0xFF123456, 24, 0, 0x00123456},
        {0x12345678, 32, 0, 0x12345678},
        {0xFFFF, 16, 2, 0},
        {0xFFFF, 16, 8, 0},
        {0xFF, 4, 0, 0},
        {0xFFF, 12, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.stored << " bits " << std::dec << c.bits << " kind "
                                        << c.kind);
        EXPECT_EQ(DecodeColorValue(c.stored, c.bits, c.kind), c.color);
    }
}

TEST(ColorCodec, EncodesEveryLayout)
{
    // Encoding keeps only each channel's top bits. For 0x12345678 as 565: (0x30 << 8) | (0x54 <<
    // 3) | (0x78 >> 3) = 0x32AF. A layout the codec lacks encodes to 0.
    const CodecCase cases[] = {
        {0xFFFF, 16, 0, 0xFFFFFFFF},     {0xFFFF, 16, 1, 0xFFFFFFFF}, {0xFFFF, 16, 4, 0xFFFFFFFF},
        {0xF800, 16, 0, 0x00FF0000},     {0x07E0, 16, 0, 0x0000FF00}, {0x32AF, 16, 0, 0x12345678},
        {0x7FFF, 16, 1, 0x7FFFFFFF},     {0x8000, 16, 1, 0x80000000}, {0x194F, 16, 1, 0x12345678},
        {0x1357, 16, 4, 0x12345678},     {0xE0, 8, 0, 0x00FF0000},    {0x1C, 8, 0, 0x0000FF00},
        {0x03, 8, 0, 0x000000FF},        {0x29, 8, 0, 0x12345678},    {0x345678, 24, 0, 0x12345678},
        {0x12345678, 32, 0, 0x12345678}, {0, 16, 3, 0x12345678},      {0, 12, 0, 0x12345678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << " bits " << std::dec << c.bits << " kind " << c.kind);
        EXPECT_EQ(EncodeColorValue(c.color, c.bits, c.kind), c.stored);
    }
}

TEST(ColorCodec, EveryStoredValueSurvivesDecodeThenEncode)
{
    // Kinds 0, 1 and 4 cover 565, 1555 and 4444. Decode only moves bits into place, so encode must
    // recover every stored value exactly.
    for (const int kind : {0, 1, 4}) {
        for (std::uint32_t value = 0; value <= 0xFFFF; ++value)
            ASSERT_EQ(EncodeColorValue(DecodeColorValue(value, 16, kind), 16, kind), value) << "kind " << kind;
    }
    for (std::uint32_t value = 0; value <= 0xFF; ++value)
        ASSERT_EQ(EncodeColorValue(DecodeColorValue(value, 8, 0), 8, 0), value);
}

// A host that shows alpha widens a 4-bit alpha field to 8 bits, so the format's largest alpha is
// opaque; colour channels, and every other layout, stay as decoded.
TEST(ColorCodec, ShownColorWidensAFourBitAlphaAlone)
{
    struct Case {
        std::uint32_t stored;
        int bits;
        int kind;
        std::uint32_t shown;
    };
    const Case cases[] = {
        {0xF123, 16, ARGB4444, 0xFF102030}, {0x8FFF, 16, ARGB4444, 0x88F0F0F0}, {0x0ABC, 16, ARGB4444, 0x00A0B0C0},
        {0x8000, 16, ARGB1555, 0xFF000000}, {0xFFFF, 16, RGB565, 0x00F8FCF8},   {0x7F102030, 32, ARGB8888, 0x7F102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.stored << " bits " << std::dec << c.bits << " kind "
                                        << c.kind);
        // 0xF123 decodes with alpha 0xF0, which is shown as 0xFF. 0x8FFF's alpha 0x80 is shown as
        // 0x88, its nibble repeated.
        EXPECT_EQ(ShownColor(DecodeColorValue(c.stored, c.bits, c.kind), c.bits, c.kind), c.shown);
    }
}

TEST(RawAccess, ReadsEachWidthCodeInItsByteOrder)
{
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    const std::pair<int, std::uint32_t> cases[] = {
        {16, 0x3412},      {24, 0x563412}, {32, 0x78563412}, {-16, 0x1234}, {-24, 0x123456},
        {-32, 0x12345678}, {8, 0x12},      {4, 0x12},        {0, 0x12},
    };
    // Positive codes read low byte first and negative codes high byte first: -24 gives 0x123456.
    // Codes 8, 4 and 0 all read just the first byte.
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(ReadRawValue(bytes, code), expected) << "width code " << code;
}

TEST(RawAccess, WritesOnlyTheBytesOfItsWidth)
{
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    // Code 24 writes the three low bytes low first and leaves bytes[3] alone. Code -16 writes
    // 0xCCDD high byte first. Code 8 keeps only the low byte of 0x1FF.
    WriteRawValue(bytes, 24, 0xAABBCCDD);
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{0xDD, 0xCC, 0xBB, 4}));
    WriteRawValue(bytes, -16, 0xAABBCCDD);
    EXPECT_EQ(bytes[0], 0xCC);
    EXPECT_EQ(bytes[1], 0xDD);
    EXPECT_EQ(bytes[2], 0xBB);
    WriteRawValue(bytes + 3, 8, 0x1FF);
    EXPECT_EQ(bytes[3], 0xFF);
}

TEST(RawAccess, PixelAddressAndPixelColors)
{
    std::uint8_t data[128] = {};
    // The address is y * stride + x * bits / 8: 2*40 + 3*2 = 86. For 4 bits, x = 5 gives 20/8 = 2,
    // so x 4 and 5 share byte 2.
    EXPECT_EQ(PixelAddress(3, 2, 16, 40, data), data + 86);
    EXPECT_EQ(PixelAddress(5, 0, 4, 8, data), data + 2);

    // Byte 1*8 + 1*2 = 10 gets 0x8000 | 0x7C00 | 0x200 | 0x08 = 0xFE08. Decoding it gives
    // 0xFFF88040, with alpha widened and low channel bits lost.
    WritePixelColor(1, 1, 0x80FF8040, 16, ARGB1555, 8, data);
    EXPECT_EQ(ReadRawValue(data + 10, 16), 0xFE08u);
    EXPECT_EQ(ReadPixelColor(1, 1, 16, ARGB1555, 8, data), 0xFFF88040u);

    // The codecs have no 4-bit colour: reads give 0, writes clear the whole byte.
    data[2] = 0xAB;
    EXPECT_EQ(ReadPixelColor(5, 0, 4, 0, 8, data), 0u);
    WritePixelColor(4, 0, 0xFFFFFFFF, 4, 0, 8, data);
    EXPECT_EQ(data[2], 0);
}

}  // namespace
