// How a texture's pixels become colours: one small codec per stored layout, the palette's
// colours, and a level read through a codec known at compile time, whole or a row at a time.
// The plug-in's image and the desktop loaders' stream share them.
#pragma once

#include "image/ByteOrder.h"
#include "image/ColorCodec.h"
#include "zit/ZitHeader.h"
#include "zit/ZitLevel.h"

#include <cstdint>

// The codecs, one per stored layout. Each says how many bits a pixel stores (`bits`, see
// ZitLevel::Stored), whether the stored value is a palette index that a raw read gives as it
// is (`indexed`), and how a stored value becomes the colour 0xAARRGGBB (Color).

// A colour stored at its own width; `Kind` tells the 16-bit layouts apart.
template <int Bits, int Kind = ARGB8888>
struct ZitColorCodec {
    static constexpr int bits = Bits;
    static constexpr bool indexed = false;
    std::uint32_t Color(std::uint32_t stored) const { return DecodeColorValue(stored, Bits, Kind); }
};

// A pixel of whole bytes whose format names a colour of another width: read at the level's
// own width, decoded at the colour's.
struct ZitOtherWidthCodec {
    static constexpr int bits = ZitLevelWidth;
    static constexpr bool indexed = false;
    int colorBits;
    int colorKind;
    std::uint32_t Color(std::uint32_t stored) const { return DecodeColorValue(stored, colorBits, colorKind); }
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

// Whether palette entry `index` lies in the first `paletteBytes` bytes of the palette block
// and has a colour: an index past the palette (pixel data may hold any) has no entry, and
// neither has an entry of a width no colour has.
bool ZitPaletteEntryStored(const ZitHeader& header, std::int64_t paletteBytes, int index);
// The colour of entry `index` of the palette whose first `paletteBytes` bytes are at
// `palette`; 0 for an entry not stored.
std::uint32_t ZitPaletteColor(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                              int index);
// The colours of entries 0 to 255, the only ones an index of 4 or 8 bits can name.
void ZitPaletteColors(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                      std::uint32_t (&colors)[256]);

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
// layout known at run time becomes one known at compile time.
template <class Visitor>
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
    if (bits != colorBits)
        return through(ZitOtherWidthCodec{colorBits, kind});
    if (bits == 8)
        return through(ZitColorCodec<8>{});
    if (bits == 24)
        return through(ZitColorCodec<24>{});
    if (bits == 32)
        return through(ZitColorCodec<32>{});
    if (kind == RGB565)
        return through(ZitColorCodec<16, RGB565>{});
    if (kind == ARGB1555)
        return through(ZitColorCodec<16, ARGB1555>{});
    if (kind == ARGB4444)
        return through(ZitColorCodec<16, ARGB4444>{});
    return through(ZitNoCodec{});
}
