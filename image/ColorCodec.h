// Stored colour values of 8, 16, 24 and 32 bits <-> 0xAARRGGBB. Everything here is inline:
// it runs once per pixel.
#pragma once

#include <cstdint>

// Layout selector of 16-bit colour values; 32-bit colours carry ARGB8888.
enum ColorKindCode : int { RGB565 = 0, ARGB1555 = 1, ARGB4444 = 4, ARGB8888 = 8 };

inline std::uint32_t PackColor(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

inline std::uint32_t DecodeColorValue(std::uint32_t value, int colorBits, int colorKind)
{
    switch (colorBits) {
    case 8: return PackColor(0, value & 0xE0, (value & 0x1C) << 3, (value & 0x03) << 6);
    case 16:
        switch (colorKind) {
        case RGB565: return PackColor(0, (value >> 8) & 0xF8, (value >> 3) & 0xFC, (value & 0x1F) << 3);
        case ARGB1555:
            // Bit 15 is full alpha: a texel is either transparent or opaque, so it decodes
            // to 0xFF (which encodes back to bit 15 as any alpha of 0x80 or more does).
            return PackColor(((value >> 15) & 1) * 0xFF, (value >> 7) & 0xF8, (value >> 2) & 0xF8, (value & 0x1F) << 3);
        case ARGB4444: return PackColor((value >> 8) & 0xF0, (value >> 4) & 0xF0, value & 0xF0, (value & 0x0F) << 4);
        default: return 0;
        }
    case 24: return value & 0x00FFFFFF;
    case 32: return value;
    default: return 0;
    }
}

// The colour a host that shows alpha (a viewer, a PNG) shows for `color`, decoded from a value of
// this layout: a stored alpha field is widened to the full 8 bits, so that the format's largest
// alpha is opaque (a 4-bit 0xF is 0xFF, 0x8 is 0x88). The colour channels stay as decoded, as
// the plug-ins' bitmaps show them.
constexpr std::uint32_t ShownColor(std::uint32_t color, int colorBits, int colorKind)
{
    if (colorBits == 16 && colorKind == ARGB4444)
        return color | ((color >> 4) & 0x0F000000u);
    return color;
}

inline std::uint32_t EncodeColorValue(std::uint32_t color, int colorBits, int colorKind)
{
    const std::uint32_t alpha = color >> 24;
    const std::uint32_t red = (color >> 16) & 0xFF;
    const std::uint32_t green = (color >> 8) & 0xFF;
    const std::uint32_t blue = color & 0xFF;
    switch (colorBits) {
    case 8: return (red & 0xE0) | ((green & 0xE0) >> 3) | (blue >> 6);
    case 16:
        switch (colorKind) {
        case RGB565: return ((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3);
        case ARGB1555: return ((alpha & 0x80) << 8) | ((red & 0xF8) << 7) | ((green & 0xF8) << 2) | (blue >> 3);
        case ARGB4444: return ((alpha & 0xF0) << 8) | ((red & 0xF0) << 4) | (green & 0xF0) | (blue >> 4);
        default: return 0;
        }
    case 24: return color & 0x00FFFFFF;
    case 32: return color;
    default: return 0;
    }
}
