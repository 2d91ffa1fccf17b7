// One level of a texture's pixel block seen as pixels: where its bytes lie, its size in pixels
// and its pixel width. Every pixel of a texture, of level 0 or of the mipmap chain, is read and
// written through one, and so under one bounds rule: a pixel outside the level's width and
// height, or one whose bytes do not all lie in the level's bytes, reads 0 and takes no write.
#pragma once

#include "image/ByteOrder.h"

#include <cstdint>

// How the rows of a level begin. Level 0 is read as the file's rows lay it out: each row at
// the byte where its first bit falls, so at 4 bits with an odd width a row may begin in the
// middle of a byte that the row before also uses. The writer packs the mipmap levels of 4-bit
// textures pixel after pixel (pixel y x width + x, low nibble first) instead, so that the
// chain of a tall picture, whose last levels are one pixel wide, gives each pixel a nibble of
// its own. At 8 bits and more the two layouts are the same.
enum class ZitRows : std::uint8_t { StartOnBytes, Packed };

class ZitLevel {
public:
    // A level of no pixels: every read gives 0.
    ZitLevel() = default;
    ZitLevel(std::uint8_t* bytes, std::int64_t size, int width, int height, int pixelBits, ZitRows rows)
        : bytes(bytes), size(size), rowBits(static_cast<std::int64_t>(width) * pixelBits), width(width),
          height(height), pixelBits(pixelBits), rows(rows)
    {
    }

    int Width() const { return width; }
    int Height() const { return height; }

    // The stored value of pixel (x, y), `Count` whole little-endian bytes of it.
    template <int Count>
    std::uint32_t Stored(int x, int y) const
    {
        const std::int64_t offset = RowStart(y) + static_cast<std::int64_t>(x) * Count;
        if (!Holds(x, y, offset, Count))
            return 0;
        return LoadLe(bytes + offset, Count);
    }

    // The 4-bit value of pixel (x, y), its rows laid out as `Rows` says (the export's walk of
    // level 0 knows the layout when it is compiled).
    template <ZitRows Rows>
    std::uint32_t Nibble(int x, int y) const
    {
        std::int64_t offset = 0;
        bool high = false;
        if (!LocateNibble<Rows>(x, y, offset, high))
            return 0;
        return high ? bytes[offset] >> 4 : bytes[offset] & 0x0Fu;
    }

    // The stored value of pixel (x, y) at any pixel width: a nibble at 4 bits, the value of
    // 1 to 4 bytes at 8 to 32 bits; 0 at widths that store no whole value.
    std::uint32_t Value(int x, int y) const
    {
        if (pixelBits == 4)
            return rows == ZitRows::Packed ? Nibble<ZitRows::Packed>(x, y) : Nibble<ZitRows::StartOnBytes>(x, y);
        std::int64_t offset = 0;
        const int count = Locate(x, y, offset);
        return count != 0 ? LoadLe(bytes + offset, count) : 0;
    }

    void SetValue(int x, int y, std::uint32_t value) const
    {
        std::int64_t offset = 0;
        if (pixelBits == 4) {
            bool high = false;
            const bool held = rows == ZitRows::Packed ? LocateNibble<ZitRows::Packed>(x, y, offset, high)
                                                      : LocateNibble<ZitRows::StartOnBytes>(x, y, offset, high);
            if (!held)
                return;
            std::uint8_t& pair = bytes[offset];
            const auto low = static_cast<std::uint8_t>(value & 0x0F);
            pair = high ? static_cast<std::uint8_t>((pair & 0x0F) | (low << 4))
                        : static_cast<std::uint8_t>((pair & 0xF0) | low);
            return;
        }
        const int count = Locate(x, y, offset);
        if (count != 0)
            StoreLe(bytes + offset, count, value);
    }

private:
    // The byte at which row y begins (rounded down for rows that begin mid-byte).
    std::int64_t RowStart(int y) const { return rowBits * y >> 3; }

    // The one bounds rule.
    bool Holds(int x, int y, std::int64_t offset, int count) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && offset >= 0 && offset + count <= size;
    }

    // The byte that holds 4-bit pixel (x, y), and whether the pixel is its high nibble.
    template <ZitRows Rows>
    bool LocateNibble(int x, int y, std::int64_t& offset, bool& high) const
    {
        const std::int64_t rowBit = Rows == ZitRows::Packed ? rowBits * y : RowStart(y) * 8;
        const std::int64_t bit = rowBit + static_cast<std::int64_t>(x) * 4;
        offset = bit >> 3;
        high = (bit & 4) != 0;
        return Holds(x, y, offset, 1);
    }

    // The first byte of a pixel of whole bytes, and their number: 0 when the pixel is not held
    // or its width stores no whole value.
    int Locate(int x, int y, std::int64_t& offset) const
    {
        if (pixelBits != 8 && pixelBits != 16 && pixelBits != 24 && pixelBits != 32)
            return 0;
        const int count = pixelBits / 8;
        offset = RowStart(y) + static_cast<std::int64_t>(x) * count;
        return Holds(x, y, offset, count) ? count : 0;
    }

    std::uint8_t* bytes = nullptr;
    std::int64_t size = 0;
    std::int64_t rowBits = 0;  // width x pixel bits
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    ZitRows rows = ZitRows::StartOnBytes;
};
