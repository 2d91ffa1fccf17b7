// How a texture's pixels become colours: the codec a format code chooses, the palette's
// colours, and a level read through a codec known at compile time, whole or a row at a time.
// The plug-in's image and the desktop loaders' stream share them.
#pragma once

#include "image/ColorCodec.h"
#include "zit/ZitHeader.h"
#include "zit/ZitLevel.h"

#include <cstdint>

// How a pixel of a texture's format becomes a colour, chosen once per texture. General
// covers the codes whose pixel and colour widths differ: it reads exactly as the others do,
// through the generic path.
enum class ZitPixelCodec : std::uint8_t {
    Zero,
    Index4,
    Index8,
    IndexNone,
    Rgb332,
    Rgb565,
    Argb1555,
    Argb4444,
    Rgb888,
    Argb8888,
    General
};

// The codec of the texture `header` announces.
ZitPixelCodec CodecOf(const ZitHeader& header);

// Whether palette entry `index` lies in the first `paletteBytes` bytes of the palette block
// and has a colour: an index past the palette (pixel data may hold any) has no entry, and
// neither has an entry of a width no colour has.
bool ZitPaletteEntryHeld(const ZitHeader& header, std::int64_t paletteBytes, int index);
// The colour of entry `index` of the palette whose first `paletteBytes` bytes are at
// `palette`; 0 for an entry not held.
std::uint32_t ZitPaletteColor(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                              int index);
// The colours of entries 0 to 255, the only ones an index of 4 or 8 bits can name.
void ZitPaletteColors(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                      std::uint32_t (&colors)[256]);

template <ZitPixelCodec Codec>
class ZitPixelRow;

// A level of a texture read through one codec known at compile time. The picture export
// walks level 0 pixel by pixel through GetPixel like any image, but with the format settled
// once for the whole picture instead of once per pixel, and the bounds once a row; a stream
// converts the rows it gathers through the very same rows.
template <ZitPixelCodec Codec>
class ZitPixels {
public:
    // `paletteColors` holds the colours of entries 0 to 255 (see ZitPaletteColors); the colour
    // bits and kind are the format's, which the General codec decodes at.
    ZitPixels(const ZitLevel& level, const std::uint32_t* paletteColors, int colorBits, int colorKind)
        : level(level), paletteColors(paletteColors), colorBits(colorBits), colorKind(colorKind)
    {
    }
    int Width() const { return level.Width(); }
    int Height() const { return level.Height(); }
    inline std::uint32_t GetPixel(int x, int y, int raw) const;
    // Row y as the picture export walks it, in colours.
    ZitPixelRow<Codec> Row(int y) const { return ZitPixelRow<Codec>(*this, level.Row(y)); }
    // The same of a row whose bytes lie elsewhere (see ZitLevel::RowAt).
    ZitPixelRow<Codec> RowOf(const ZitRow& row) const { return ZitPixelRow<Codec>(*this, row); }

private:
    friend class ZitPixelRow<Codec>;

    std::uint32_t Index(int x, int y) const;
    // The stored value of pixel x of a row, x below the row's held count.
    inline std::uint32_t HeldStored(const ZitRow& row, int x) const;
    // The colour of a stored value (of a palette index for the palettized codecs).
    inline std::uint32_t Color(std::uint32_t stored) const;

    ZitLevel level;
    const std::uint32_t* paletteColors;
    int colorBits;
    int colorKind;
};

// One row of a level: GetPixel(x) is ZitPixels::GetPixel(x, y, 0). The pixels before Held()
// lie in the level and GetHeldPixel reads them without a test of its own.
template <ZitPixelCodec Codec>
class ZitPixelRow {
public:
    ZitPixelRow(const ZitPixels<Codec>& pixels, const ZitRow& row) : pixels(pixels), row(row) { }
    int Held() const { return row.held; }
    std::uint32_t GetHeldPixel(int x) const { return pixels.Color(pixels.HeldStored(row, x)); }
    // A pixel the level does not hold reads as the stored value 0.
    std::uint32_t GetPixel(int x) const { return x >= 0 && x < row.held ? GetHeldPixel(x) : pixels.Color(0); }

private:
    // A copy, like the export's own: the row's loop keeps its fields in registers.
    ZitPixels<Codec> pixels;
    ZitRow row;
};

template <ZitPixelCodec Codec>
std::uint32_t ZitPixels<Codec>::Index(int x, int y) const
{
    if constexpr (Codec == ZitPixelCodec::Index8)
        return level.Stored<1>(x, y);
    else if constexpr (Codec == ZitPixelCodec::Index4)
        return level.Value(x, y);
    else
        return 0;
}

template <ZitPixelCodec Codec>
inline std::uint32_t ZitPixels<Codec>::HeldStored(const ZitRow& row, int x) const
{
    using enum ZitPixelCodec;
    if constexpr (Codec == Index4)
        return ZitLevel::HeldValue<4>(row, x);
    else if constexpr (Codec == Index8 || Codec == Rgb332)
        return ZitLevel::HeldValue<8>(row, x);
    else if constexpr (Codec == Rgb565 || Codec == Argb1555 || Codec == Argb4444)
        return ZitLevel::HeldValue<16>(row, x);
    else if constexpr (Codec == Rgb888)
        return ZitLevel::HeldValue<24>(row, x);
    else if constexpr (Codec == Argb8888)
        return ZitLevel::HeldValue<32>(row, x);
    else if constexpr (Codec == General)
        return level.HeldValue(row, x);
    else
        return 0;
}

template <ZitPixelCodec Codec>
inline std::uint32_t ZitPixels<Codec>::Color(std::uint32_t stored) const
{
    using enum ZitPixelCodec;
    if constexpr (Codec == Index4 || Codec == Index8)
        return paletteColors[stored];
    else if constexpr (Codec == IndexNone)
        return paletteColors[0];
    else if constexpr (Codec == Rgb332)
        return DecodeColorValue(stored, 8, RGB565);
    else if constexpr (Codec == Rgb565)
        return DecodeColorValue(stored, 16, RGB565);
    else if constexpr (Codec == Argb1555)
        return DecodeColorValue(stored, 16, ARGB1555);
    else if constexpr (Codec == Argb4444)
        return DecodeColorValue(stored, 16, ARGB4444);
    else if constexpr (Codec == Rgb888 || Codec == Argb8888)
        return stored;
    else if constexpr (Codec == General)
        // Read at the pixel's width, decoded at the colour width the format code names.
        return DecodeColorValue(stored, colorBits, colorKind);
    else
        return 0;
}

template <ZitPixelCodec Codec>
inline std::uint32_t ZitPixels<Codec>::GetPixel(int x, int y, int raw) const
{
    using enum ZitPixelCodec;
    if constexpr (Codec == Index4 || Codec == Index8 || Codec == IndexNone) {
        const std::uint32_t index = Index(x, y);
        return (raw & 1) != 0 ? index : Color(index);
    } else if constexpr (Codec == Rgb332) {
        return Color(level.Stored<1>(x, y));
    } else if constexpr (Codec == Rgb565 || Codec == Argb1555 || Codec == Argb4444) {
        return Color(level.Stored<2>(x, y));
    } else if constexpr (Codec == Rgb888) {
        return Color(level.Stored<3>(x, y));
    } else if constexpr (Codec == Argb8888) {
        return Color(level.Stored<4>(x, y));
    } else if constexpr (Codec == General) {
        return Color(level.Value(x, y));
    } else {
        return 0;
    }
}

// Calls `visit` with `level` seen through `codec` (a ZitPixels): the one place where a codec
// chosen at run time becomes one known at compile time.
template <class Visitor>
decltype(auto) VisitZitPixels(ZitPixelCodec codec, const ZitLevel& level, const std::uint32_t* paletteColors,
                              int colorBits, int colorKind, Visitor&& visit)
{
    using enum ZitPixelCodec;
    switch (codec) {
    case Index4: return visit(ZitPixels<Index4>(level, paletteColors, colorBits, colorKind));
    case Index8: return visit(ZitPixels<Index8>(level, paletteColors, colorBits, colorKind));
    case IndexNone: return visit(ZitPixels<IndexNone>(level, paletteColors, colorBits, colorKind));
    case Rgb332: return visit(ZitPixels<Rgb332>(level, paletteColors, colorBits, colorKind));
    case Rgb565: return visit(ZitPixels<Rgb565>(level, paletteColors, colorBits, colorKind));
    case Argb1555: return visit(ZitPixels<Argb1555>(level, paletteColors, colorBits, colorKind));
    case Argb4444: return visit(ZitPixels<Argb4444>(level, paletteColors, colorBits, colorKind));
    case Rgb888: return visit(ZitPixels<Rgb888>(level, paletteColors, colorBits, colorKind));
    case Argb8888: return visit(ZitPixels<Argb8888>(level, paletteColors, colorBits, colorKind));
    case General: return visit(ZitPixels<General>(level, paletteColors, colorBits, colorKind));
    case Zero: break;
    }
    return visit(ZitPixels<Zero>(level, paletteColors, colorBits, colorKind));
}
