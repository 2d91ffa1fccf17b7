// Raw pixel access in packed buffers: the address of a pixel, its value read and written by a
// width code, and its colour through the colour codecs. Everything here is inline: it runs
// once per pixel.
#pragma once

#include "image/ColorCodec.h"

#include <cstdint>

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
