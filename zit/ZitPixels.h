// How a texture's pixels become colours: a level of the pixel block, one small codec per
// stored layout, and a level read through a codec known at compile time, whole or a row at a
// time. The plug-in's image and the desktop loaders' stream share them.
#pragma once

#include "image/ByteOrder.h"
#include "image/ColorLayout.h"
#include "zit/ZitHeader.h"

#include <cstddef>
#include <cstdint>

// One level of a texture's pixel block seen as pixels (ZitLevel): where its bytes lie, its
// size in pixels and its pixel width. Every pixel of a texture, of level 0 or of the mipmap
// chain, is read and written through one, and so under one bounds rule: a pixel outside the
// level's width and height, or one whose bytes do not all lie in the level's bytes, is out of
// bounds: it reads 0 and takes no write.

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
    // The level at `place` whose first byte is at `bytes` (a stream, whose rows arrive in
    // chunks, names none: see RowAt).
    ZitLevel(std::uint8_t* bytes, const ZitLevelPlace& place)
        : ZitLevel(bytes, place.size, place.width, place.height, place.pixelBits, place.rows)
    {
    }

    int Width() const { return width; }
    int Height() const { return height; }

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
    std::int64_t RowBit(int y) const { return rows == ZitRows::Packed ? rowBits * y : (rowBits * y >> 3) * 8; }
    int RowInBounds(int y) const
    {
        if (y < 0 || y >= height || pixelBits <= 0)
            return 0;
        const std::int64_t room = size * 8 - RowBit(y);  // the level's bits from the row's start
        if (room >= rowBits)
            return width;
        return room > 0 ? static_cast<int>(room / pixelBits) : 0;
    }
    // Row y, `inBounds` of its pixels in bounds, read from `first`, the byte in which its first
    // pixel begins, wherever that byte lies: a stream reads a row from the chunk it arrived in.
    ZitRow RowAt(int y, int inBounds, const std::uint8_t* first) const
    {
        return {first, static_cast<int>((RowBit(y) >> 2) & 1), inBounds};
    }

    // The stored value of pixel x of `row`, x below row.inBounds, read `Bits` wide: a nibble
    // at 4, Bits / 8 whole little-endian bytes at 8 to 32, the level's own width at
    // ZitLevelWidth, none at 0.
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

    // The stored value of pixel (x, y) read `Bits` wide, as InBoundsValue reads it, or as
    // Value at ZitLevelWidth; 0 out of bounds.
    template <int Bits>
    std::uint32_t Stored(int x, int y) const
    {
        if constexpr (Bits == ZitLevelWidth)
            return Value(x, y);
        const ZitRow row = Row(y);
        return x >= 0 && x < row.inBounds ? InBoundsValue<Bits>(row, x) : 0;
    }

    // The stored value of pixel (x, y) at the level's pixel width: a nibble at 4 bits, the
    // value of 1 to 4 bytes at 8 to 32 bits; 0 at widths that store no whole value.
    std::uint32_t Value(int x, int y) const
    {
        const ZitRow row = Row(y);
        if (x < 0 || x >= row.inBounds)
            return 0;
        if (pixelBits == 4)
            return InBoundsValue<4>(row, x);
        return IsWholeBytePixel(pixelBits) ? InBoundsValue<ZitLevelWidth>(row, x) : 0;
    }

    // Stores `value` as pixel (x, y), as Value reads it; a pixel out of bounds takes no write.
    void SetValue(int x, int y, std::uint32_t value) const
    {
        if (x < 0 || x >= RowInBounds(y) || (pixelBits != 4 && !IsWholeBytePixel(pixelBits)))
            return;
        const std::int64_t bit = RowBit(y) + static_cast<std::int64_t>(x) * pixelBits;
        std::uint8_t* at = bytes + (bit >> 3);
        if (pixelBits != 4)
            return StoreLe(at, pixelBits / 8, value);
        const auto low = static_cast<std::uint8_t>(value & 0x0F);
        *at = (bit & 4) != 0 ? static_cast<std::uint8_t>((*at & 0x0F) | (low << 4))
                             : static_cast<std::uint8_t>((*at & 0xF0) | low);
    }

private:
    std::uint8_t* bytes = nullptr;
    std::int64_t size = 0;
    std::int64_t rowBits = 0;  // width x pixel bits
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    ZitRows rows = ZitRows::StartOnBytes;
};

// The codecs, one per stored layout. Each says how many bits a pixel stores (`bits`, see
// ZitLevel::InBoundsValue), whether the stored value is a palette index that a raw read gives as it
// is (`indexed`), and how a stored value becomes the colour 0xAARRGGBB (Color).

// Whose colours a level is read for: the plug-ins' (the library's decoding) or a host that shows
// alpha (see ColorLayout::Shown).
enum class ZitColors : std::uint8_t { Decoded, Shown };

// A colour stored at its own width, in the layout of row `Row` of the table (a ColorLayoutRow).
template <class Row, ZitColors Colors = ZitColors::Decoded>
struct ZitColorCodec {
    static constexpr int bits = Row::layout.colorBits;
    static constexpr bool indexed = false;
    static std::uint32_t ColorOf(std::uint32_t stored)
    {
        const std::uint32_t color = Row::Decode(stored);
        return Colors == ZitColors::Shown ? Row::Shown(color) : color;
    }
    std::uint32_t Color(std::uint32_t stored) const { return ColorOf(stored); }
};

// A pixel of whole bytes whose format names a colour of another width: read at the level's
// own width, decoded at the colour's (a ZitColorCodec's Color, chosen once for the picture).
struct ZitOtherWidthCodec {
    static constexpr int bits = ZitLevelWidth;
    static constexpr bool indexed = false;
    std::uint32_t (*color)(std::uint32_t stored);
    std::uint32_t Color(std::uint32_t stored) const { return color(stored); }
};

// A palette index of `Bits` bits (0: of a width no index has, so always entry 0).
template <int Bits>
struct ZitIndexCodec {
    static constexpr int bits = Bits;
    static constexpr bool indexed = true;
    const std::uint32_t* colors;  // entries 0 to 255 (see ZitPaletteColors)
    std::uint32_t Color(std::uint32_t index) const { return colors[index]; }
};

// A pixel width that stores no colour: every pixel is 0.
struct ZitNoCodec {
    static constexpr int bits = 0;
    static constexpr bool indexed = false;
    std::uint32_t Color(std::uint32_t) const { return 0; }
};

template <class Codec>
class ZitPixelRow;

// A level of a texture read through one codec known at compile time: the format is settled
// once for the whole picture instead of once per pixel, and the bounds once a row. The picture
// export walks level 0 through its rows; a stream converts the rows it gathers through the
// very same rows.
template <class Codec>
class ZitPixels {
public:
    ZitPixels(const ZitLevel& level, const Codec& codec) : level(level), codec(codec) { }
    int Width() const { return level.Width(); }
    int Height() const { return level.Height(); }
    // The colour of pixel (x, y); with bit 0 of `raw`, a palette index as stored.
    std::uint32_t GetPixel(int x, int y, int raw) const
    {
        const std::uint32_t stored = level.template Stored<Codec::bits>(x, y);
        return Codec::indexed && (raw & 1) != 0 ? stored : codec.Color(stored);
    }
    ZitPixelRow<Codec> Row(int y) const { return {*this, level.Row(y)}; }
    // The same of a row whose bytes lie elsewhere (see ZitLevel::RowAt).
    ZitPixelRow<Codec> RowOf(const ZitRow& row) const { return {*this, row}; }

private:
    friend class ZitPixelRow<Codec>;

    ZitLevel level;
    Codec codec;
};

// One row of a level, in colours. The pixels before InBounds() lie in the level and
// GetInBoundsPixel reads them without a test of its own; any other reads as the stored 0.
template <class Codec>
class ZitPixelRow {
public:
    ZitPixelRow(const ZitPixels<Codec>& pixels, const ZitRow& row) : pixels(pixels), row(row) { }
    int InBounds() const { return row.inBounds; }
    std::uint32_t GetInBoundsPixel(int x) const
    {
        return pixels.codec.Color(pixels.level.template InBoundsValue<Codec::bits>(row, x));
    }
    std::uint32_t GetPixel(int x) const
    {
        return x >= 0 && x < row.inBounds ? GetInBoundsPixel(x) : pixels.codec.Color(0);
    }

private:
    // A copy, like the export's own: the row's loop keeps its fields in registers.
    ZitPixels<Codec> pixels;
    ZitRow row;
};

// Calls `visit` with `level` seen through the codec of the texture `header` announces (a
// ZitPixels), palettized ones naming `paletteColors`, entries 0 to 255: the one place where a
// layout known at run time becomes one known at compile time. With ZitColors::Shown the direct
// colours are those a host that shows alpha shows (the palette's are the caller's).
template <ZitColors Colors = ZitColors::Decoded, class Visitor>
decltype(auto) VisitZitPixels(const ZitHeader& header, const ZitLevel& level, const std::uint32_t* paletteColors,
                              Visitor&& visit)
{
    const auto through = [&](const auto& codec) -> decltype(auto) { return visit(ZitPixels(level, codec)); };
    const int bits = header.PixelBits();
    const int colorBits = header.BytesPerColor() * 8;
    const int kind = header.ColorKind();
    if (header.IsPalettized()) {
        if (bits == 4)
            return through(ZitIndexCodec<4>{paletteColors});
        if (bits == 8)
            return through(ZitIndexCodec<8>{paletteColors});
        return through(ZitIndexCodec<0>{paletteColors});
    }
    if (!IsWholeBytePixel(bits))
        return through(ZitNoCodec{});
    // A layout no codec reads has no colour: every pixel is 0.
    if (bits != colorBits)
        return VisitColorLayout(
            colorBits, kind,
            [&](auto row) -> decltype(auto) {
                return through(ZitOtherWidthCodec{&ZitColorCodec<decltype(row), Colors>::ColorOf});
            },
            [&]() -> decltype(auto) { return through(ZitNoCodec{}); });
    return VisitColorLayout(
        colorBits, kind, [&](auto row) -> decltype(auto) { return through(ZitColorCodec<decltype(row), Colors>{}); },
        [&]() -> decltype(auto) { return through(ZitNoCodec{}); });
}
