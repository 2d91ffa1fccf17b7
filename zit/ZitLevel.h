// One level of a texture's pixel block seen as pixels: where its bytes lie, its size in pixels
// and its pixel width. Every pixel of a texture, of level 0 or of the mipmap chain, is read and
// written through one, and so under one bounds rule: a pixel outside the level's width and
// height, or one whose bytes do not all lie in the level's bytes, is out of bounds: it reads 0
// and takes no write.
#pragma once

#include "image/ByteOrder.h"

#include <cstddef>
#include <cstdint>

// How the rows of a level begin. Level 0 is read as the file's rows lay it out: each row at
// the byte where its first bit falls, so at 4 bits with an odd width a row may begin in the
// middle of a byte that the row before also uses. The writer packs the mipmap levels of 4-bit
// textures pixel after pixel (pixel y x width + x, low nibble first) instead, so that the
// chain of a tall picture, whose last levels are one pixel wide, gives each pixel a nibble of
// its own. At 8 bits and more the two layouts are the same.
enum class ZitRows : std::uint8_t { StartOnBytes, Packed };

// The pixel width a reader names when it reads at the level's own width, one of whole bytes
// known only at run time.
constexpr int ZitLevelWidth = -1;

// One row of a level as far as its pixels are in bounds (see ZitLevel::Row).
struct ZitRow {
    const std::uint8_t* bytes = nullptr;  // the byte in which the row's first pixel begins
    int firstNibble = 0;                  // 1 when a 4-bit row begins at that byte's high nibble
    int inBounds = 0;                     // pixels 0 to inBounds - 1 lie in the level
};

class ZitLevel {
public:
    // A level of no pixels: every read gives 0.
    ZitLevel() = default;
    ZitLevel(std::uint8_t* bytes, std::int64_t size, int width, int height, int pixelBits, ZitRows rows)
        : bytes(bytes), size(size), rowBits(static_cast<std::int64_t>(width) * pixelBits), width(width), height(height),
          pixelBits(pixelBits), rows(rows)
    {
    }

    int Width() const { return width; }
    int Height() const { return height; }

    // The stored value of pixel (x, y) read `Bits` wide: a nibble at 4, Bits / 8 whole
    // little-endian bytes at 8 to 32, the level's own width at ZitLevelWidth, none at 0.
    template <int Bits>
    std::uint32_t Stored(int x, int y) const
    {
        if constexpr (Bits == 0) {
            return 0;
        } else if constexpr (Bits == 4 || Bits == ZitLevelWidth) {
            return Value(x, y);
        } else {
            const std::int64_t offset = RowStart(y) + static_cast<std::int64_t>(x) * (Bits / 8);
            return InBounds(x, y, offset * 8, Bits) ? LoadLe(bytes + offset, Bits / 8) : 0;
        }
    }

    // Row y with the bounds rule worked out once for the whole row: pixels 0 to inBounds - 1
    // are the ones in bounds (a pixel's bits end further on the further right it lies), and
    // they alone may be read through InBoundsValue; the rest of the row reads 0.
    ZitRow Row(int y) const
    {
        const int inBounds = RowInBounds(y);
        if (inBounds == 0)
            return {};
        return RowAt(y, inBounds, bytes + (RowBit(y) >> 3));
    }

    // What Row(y) reads, known without its bytes: the bit of the level at which the row's first
    // pixel begins, and the number of its pixels in bounds.
    std::int64_t RowBit(int y) const { return rows == ZitRows::Packed ? rowBits * y : RowStart(y) * 8; }
    int RowInBounds(int y) const
    {
        if (y < 0 || y >= height || pixelBits <= 0)
            return 0;
        const std::int64_t room = size * 8 - RowBit(y);  // the level's bits from the row's start
        if (room <= 0)
            return 0;
        return room / pixelBits < width ? static_cast<int>(room / pixelBits) : width;
    }
    // Row y, `inBounds` of its pixels in bounds, read from `first`, the byte in which its first
    // pixel begins, wherever that byte lies: a stream reads a row from the chunk it arrived in.
    ZitRow RowAt(int y, int inBounds, const std::uint8_t* first) const
    {
        return {first, static_cast<int>((RowBit(y) >> 2) & 1), inBounds};
    }

    // The stored value of pixel x of `row`, x below row.inBounds, read `Bits` wide as Stored
    // reads it (Bits the level's pixel width, or ZitLevelWidth, or 0).
    template <int Bits>
    std::uint32_t InBoundsValue(const ZitRow& row, int x) const
    {
        if constexpr (Bits == 0) {
            return 0;
        } else if constexpr (Bits == 4) {
            const int nibble = row.firstNibble + x;
            const std::uint8_t pair = row.bytes[nibble >> 1];
            return (nibble & 1) != 0 ? pair >> 4 : pair & 0x0Fu;
        } else {
            const int count = Bits == ZitLevelWidth ? pixelBits / 8 : Bits / 8;
            return LoadLe(row.bytes + static_cast<std::ptrdiff_t>(x) * count, count);
        }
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
            const bool inBounds = rows == ZitRows::Packed ? LocateNibble<ZitRows::Packed>(x, y, offset, high)
                                                          : LocateNibble<ZitRows::StartOnBytes>(x, y, offset, high);
            if (!inBounds)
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

    // The one bounds rule: a pixel is in bounds when it lies within the level's width and
    // height and all `bits` of it, from bit `firstBit` of the level on, lie in the level's bytes.
    bool InBounds(int x, int y, std::int64_t firstBit, int bits) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && firstBit >= 0 && firstBit + bits <= size * 8;
    }

    // The byte that holds 4-bit pixel (x, y), and whether the pixel is its high nibble.
    template <ZitRows Rows>
    bool LocateNibble(int x, int y, std::int64_t& offset, bool& high) const
    {
        const std::int64_t rowBit = Rows == ZitRows::Packed ? rowBits * y : RowStart(y) * 8;
        const std::int64_t bit = rowBit + static_cast<std::int64_t>(x) * 4;
        offset = bit >> 3;
        high = (bit & 4) != 0;
        return InBounds(x, y, bit, 4);
    }

    // The first byte of a pixel of whole bytes, and their number: 0 when the pixel is out of
    // bounds or its width stores no whole value.
    int Locate(int x, int y, std::int64_t& offset) const
    {
        if (pixelBits != 8 && pixelBits != 16 && pixelBits != 24 && pixelBits != 32)
            return 0;
        const int count = pixelBits / 8;
        offset = RowStart(y) + static_cast<std::int64_t>(x) * count;
        return InBounds(x, y, offset * 8, pixelBits) ? count : 0;
    }

    std::uint8_t* bytes = nullptr;
    std::int64_t size = 0;
    std::int64_t rowBits = 0;  // width x pixel bits
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    ZitRows rows = ZitRows::StartOnBytes;
};
