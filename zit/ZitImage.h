// A ZIT texture in memory, kept in the layout of the file: header, palette block, pixel
// block (level 0, then the mipmap chain). Pixel access addresses level 0 and never reaches
// outside the blocks, whatever the header says.
#pragma once

#include "image/ColorCodec.h"
#include "image/Image.h"
#include "zit/ZitHeader.h"
#include "zit/ZitLevel.h"

#include <cstddef>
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

class ZitImage;
class ZitPaletteSearch;
template <ZitPixelCodec Codec>
class ZitPixelRow;

// Level 0 of a texture read through one codec known at compile time. The picture export
// walks it pixel by pixel through GetPixel like any image, but with the format settled
// once for the whole picture instead of once per pixel, and the bounds once a row.
template <ZitPixelCodec Codec>
class ZitPixels {
public:
    explicit ZitPixels(const ZitImage& image);
    int Width() const { return level.Width(); }
    int Height() const { return level.Height(); }
    inline std::uint32_t GetPixel(int x, int y, int raw) const;
    // Row y as the picture export walks it, in colours.
    ZitPixelRow<Codec> Row(int y) const { return ZitPixelRow<Codec>(*this, level.Row(y)); }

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

// One row of level 0: GetPixel(x) is ZitPixels::GetPixel(x, y, 0). The pixels before Held()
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

class ZitImage final : public Image {
public:
    ZitImage() = default;
    ~ZitImage() override;

    int Create(int colorBits, int colorKind, int paletteCount, int indexBits, int width, int height, int extra,
               int flags) override;
    int Load(const char* path) override;
    // Loads the texture from a file's `length` bytes held in memory (a file mapped or read
    // whole, a download, an archive member), exactly as Load loads a file holding those bytes:
    // the same refusals, the blocks zero past the last byte. Nothing past `length` is read.
    // Not part of the Image interface: the host hands the plug-in's picture export memory it
    // refuses, and only callers outside the plug-ins (desktop loaders) know the concrete class.
    int LoadBytes(const std::uint8_t* bytes, std::size_t length);
    // Generates the mipmap chain (when the header asks for one) and replaces the file at PATH
    // whole through OpenWrite. 0 when PATH cannot be written (then nothing is printed and no
    // level made), or when any write, the flush or the replacement fails; the file at PATH is
    // then as it was, and FileError() says why.
    int Save(const char* path) override;
    inline std::uint32_t GetPixel(int x, int y, int raw) const override;
    void SetPixel(int x, int y, std::uint32_t value, int raw) override;
    std::uint32_t GetPaletteColor(int index) const override;
    void SetPaletteColor(int index, std::uint32_t color) override;
    void Release() override;

    int Width() const override { return header.width; }
    int Height() const override { return header.height; }
    int ColorBits() const override { return header.BytesPerColor() * 8; }
    int ColorKind() const override { return header.ColorKind(); }
    int PaletteCount() const override { return header.paletteCount; }
    int PixelBits() const override { return header.PixelBits(); }

    // Calls `visit` with level 0 seen through this texture's codec (a ZitPixels).
    template <class Visitor>
    decltype(auto) VisitPixels(Visitor&& visit) const;

    // The format code that Create chooses for its arguments.
    static int SelectFormat(int colorBits, int colorKind, int paletteCount, int indexBits);

    const ZitHeader& Header() const { return header; }
    const std::uint8_t* PixelBlock() const { return pixels; }
    std::int32_t PixelBlockBytes() const { return pixelBytes; }

    // Mipmap levels as stored. A level is held when all of its bytes lie in the pixel block;
    // level 0 is the picture of GetPixel. Pixels outside a held level read as 0.
    bool LevelHeld(int level) const;
    std::uint32_t GetLevelPixel(int level, int x, int y, int raw) const;

private:
    template <ZitPixelCodec>
    friend class ZitPixels;

    // Level `level` as a view of the pixel block; a view of no pixels when the block does not
    // hold it (see ZitHeader::StoredLevel).
    ZitLevel Level(int level) const;
    void GenerateMipmaps();
    void GenerateColorLevel(const ZitLevel& source, const ZitLevel& destination);
    void GenerateIndexLevel(const ZitLevel& source, const ZitLevel& destination, ZitPaletteSearch& search);
    // The colours of the entries an index of this texture can name; their count.
    int PaletteEntriesIndexed(std::uint32_t (&entries)[256]) const;

    // The one reading of a texture file, whose bytes come from `file` (the shared stream or
    // memory; see ZitImage.cpp): header, palette block, pixel block, in that order.
    template <class FileBytes>
    int LoadFrom(FileBytes& file);
    bool AllocateBlocks();
    void TakeHeader();
    bool PaletteEntryHeld(int index) const;

    // Zeroed while the image holds no texture, so every attribute then reads 0.
    ZitHeader header{};
    std::uint8_t* palette = nullptr;
    std::uint8_t* pixels = nullptr;
    std::int32_t paletteBytes = 0;
    std::int32_t pixelBytes = 0;
    // Derived from the header whenever it changes.
    ZitPixelCodec codec = ZitPixelCodec::Zero;
    // The colours of palette entries 0 to 255 (0 past the palette), the only ones an index
    // of 4 or 8 bits can name.
    std::uint32_t paletteColors[256] = {};
};

template <ZitPixelCodec Codec>
ZitPixels<Codec>::ZitPixels(const ZitImage& image)
    : level(image.Level(0)), paletteColors(image.paletteColors), colorBits(image.ColorBits()),
      colorKind(image.ColorKind())
{
}

template <ZitPixelCodec Codec>
std::uint32_t ZitPixels<Codec>::Index(int x, int y) const
{
    if constexpr (Codec == ZitPixelCodec::Index8)
        return level.Stored<1>(x, y);
    else if constexpr (Codec == ZitPixelCodec::Index4)
        return level.Nibble<ZitRows::StartOnBytes>(x, y);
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

template <class Visitor>
decltype(auto) ZitImage::VisitPixels(Visitor&& visit) const
{
    using enum ZitPixelCodec;
    switch (codec) {
    case Index4: return visit(ZitPixels<Index4>(*this));
    case Index8: return visit(ZitPixels<Index8>(*this));
    case IndexNone: return visit(ZitPixels<IndexNone>(*this));
    case Rgb332: return visit(ZitPixels<Rgb332>(*this));
    case Rgb565: return visit(ZitPixels<Rgb565>(*this));
    case Argb1555: return visit(ZitPixels<Argb1555>(*this));
    case Argb4444: return visit(ZitPixels<Argb4444>(*this));
    case Rgb888: return visit(ZitPixels<Rgb888>(*this));
    case Argb8888: return visit(ZitPixels<Argb8888>(*this));
    case General: return visit(ZitPixels<General>(*this));
    case Zero: break;
    }
    return visit(ZitPixels<Zero>(*this));
}

inline std::uint32_t ZitImage::GetPixel(int x, int y, int raw) const
{
    return VisitPixels([x, y, raw](const auto& level) { return level.GetPixel(x, y, raw); });
}
