// Stored colour values of 8, 16, 24 and 32 bits <-> 0xAARRGGBB, and raw pixel access
// in packed buffers. Everything here is inline: it runs once per pixel.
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

// Width codes: 16, 24, 32 little-endian; -16, -24, -32 big-endian; anything else one byte.
inline int RawValueBytes(int widthCode)
{
    switch (widthCode) {
    case 16:
    case -16: return 2;
    case 24:
    case -24: return 3;
    case 32:
    case -32: return 4;
    default: return 1;
    }
}

inline std::uint8_t* PixelAddress(int x, int y, int pixelBits, int stride, std::uint8_t* data)
{
    // Wide products: x * pixelBits and y * stride overflow 32 bits on the largest textures.
    return data + static_cast<std::int64_t>(y) * stride + ((static_cast<std::int64_t>(x) * pixelBits) >> 3);
}

inline std::uint32_t ReadRawValue(const std::uint8_t* address, int widthCode)
{
    const int count = RawValueBytes(widthCode);
    std::uint32_t value = 0;
    if (widthCode < 0) {
        for (int i = 0; i < count; ++i)
            value = (value << 8) | address[i];
    } else {
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | address[i];
    }
    return value;
}

inline void WriteRawValue(std::uint8_t* address, int widthCode, std::uint32_t value)
{
    const int count = RawValueBytes(widthCode);
    for (int i = 0; i < count; ++i) {
        const int shift = 8 * (widthCode < 0 ? count - 1 - i : i);
        address[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

inline std::uint32_t ReadPixelColor(int x, int y, int pixelBits, int colorKind, int stride, std::uint8_t* data)
{
    return DecodeColorValue(ReadRawValue(PixelAddress(x, y, pixelBits, stride, data), pixelBits), pixelBits, colorKind);
}

inline void WritePixelColor(int x, int y, std::uint32_t color, int pixelBits, int colorKind, int stride,
                            std::uint8_t* data)
{
    WriteRawValue(PixelAddress(x, y, pixelBits, stride, data), pixelBits,
                  EncodeColorValue(color, pixelBits, colorKind));
}
