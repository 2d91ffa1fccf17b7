// A second reading of a ZIT file's level 0, straight from the file's bytes by the format's
// rules and nothing else: no views, no caches, one pixel at a time. The targets hold the
// image's own readers (a codec chosen per texture, a palette cache) to it.
#pragma once

#include "fuzz/ZitInput.h"
#include "image/ByteOrder.h"
#include "image/ColorCodec.h"

#include <cstddef>
#include <cstdint>

class ZitReference {
public:
    ZitReference(const std::uint8_t* data, std::size_t size)
        : data(data), size(static_cast<std::int64_t>(size)), header(InputZitHeader(data, size)),
          paletteBytes(header.PaletteSize()), pixelBytes(header.PixelBlockSize())
    {
    }

    // Whether Load may take the texture: not when it announces far more than the file holds.
    bool FitsFile() const { return header.FileCanHoldPicture(size); }

    // The palette index of pixel (x, y), or its colour for a direct-colour texture.
    std::uint32_t Raw(int x, int y) const
    {
        if (!header.IsPalettized())
            return Color(x, y);
        const int bits = header.PixelBits();
        if (bits != 4 && bits != 8)
            return 0;
        const std::uint32_t byte = PixelValue(x, y, 1);
        return bits == 8 ? byte : (x & 1) != 0 ? byte >> 4 : byte & 0x0F;
    }

    std::uint32_t Color(int x, int y) const
    {
        if (header.IsPalettized())
            return PaletteColor(Raw(x, y));
        const int bits = header.PixelBits();
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return 0;
        return DecodeColorValue(PixelValue(x, y, bits / 8), header.BytesPerColor() * 8, header.ColorKind());
    }

    // Entries past the palette, and entries of a width no colour has, read as 0.
    std::uint32_t PaletteColor(std::uint32_t index) const
    {
        const int bytes = header.BytesPerColor();
        if (index >= header.paletteCount || bytes < 1 || bytes > 4)
            return 0;
        const std::uint32_t value = BlockValue(16, paletteBytes, static_cast<std::int64_t>(index) * bytes, bytes);
        return DecodeColorValue(value, bytes * 8, header.ColorKind());
    }

private:
    // Pixel (x, y) begins at byte floor(width x bits x y / 8) + floor(x x bits / 8). A pixel
    // outside the picture has no bytes, as one past the block has none.
    std::uint32_t PixelValue(int x, int y, int count) const
    {
        if (x < 0 || y < 0 || x >= header.width || y >= header.height)
            return 0;
        const std::int64_t bits = header.PixelBits();
        const std::int64_t offset = (header.width * bits * y >> 3) + (x * bits >> 3);
        return BlockValue(16 + paletteBytes, pixelBytes, offset, count);
    }

    // `count` little-endian bytes at `offset` of the block of `blockBytes` bytes that starts at
    // `start` in the file: 0 unless all of them lie in the block; 0 past the file's end.
    std::uint32_t BlockValue(std::int64_t start, std::int64_t blockBytes, std::int64_t offset, int count) const
    {
        if (offset < 0 || offset + count > blockBytes)
            return 0;
        std::uint8_t bytes[4] = {};
        for (int i = 0; i < count; ++i) {
            const std::int64_t at = start + offset + i;
            bytes[i] = at < size ? data[at] : 0;
        }
        return LoadLe(bytes, count);
    }

    const std::uint8_t* data;
    std::int64_t size;
    ZitHeader header;
    std::int64_t paletteBytes;
    std::int64_t pixelBytes;
};
