// A ZIT texture in memory, kept in the layout of the file: header, palette block, pixel
// block (level 0, then the mipmap chain). Pixel access addresses level 0 and never reaches
// outside the blocks, whatever the header says.
#pragma once

#include "image/ColorCodec.h"
#include "image/Image.h"
#include "zit/ZitHeader.h"
#include "zit/ZitLevel.h"

#include <cstdint>

// How a pixel of a texture's format becomes a colour, chosen once per texture. General
// covers the codes whose pixel and colour widths differ: it reads exactly as the others do,
// through the generic path.
enum class ZitPixelCodec : std::uint8_t {
    Zero, Index4, Index8, IndexNone, Rgb332, Rgb565, Argb1555, Argb4444, Rgb888, Argb8888, General
};

class ZitImage;
class ZitPaletteSearch;

// Level 0 of a texture read through one codec known at compile time. The picture export
// walks it pixel by pixel through GetPixel like any image, but with the format settled
// once for the whole picture instead of once per pixel.
template <ZitPixelCodec Codec>
class ZitPixels {
public:
    explicit ZitPixels(const ZitImage& image);
    int Width() const { return level.Width(); }
    int Height() const { return level.Height(); }
    inline std::uint32_t GetPixel(int x, int y, int raw) const;

private:
    std::uint32_t Index(int x, int y) const;

    ZitLevel level;
    const std::uint32_t* paletteColors;
    int colorBits;
    int colorKind;
};

class ZitImage final : public Image {
public:
    ZitImage() = default;
    ~ZitImage() override;

    int Create(int colorBits, int colorKind, int paletteCount, int indexBits, int width, int height, int extra,
               int flags) override;
    int Load(const char* path) override;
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
inline std::uint32_t ZitPixels<Codec>::GetPixel(int x, int y, int raw) const
{
    using enum ZitPixelCodec;
    if constexpr (Codec == Index4 || Codec == Index8 || Codec == IndexNone) {
        const std::uint32_t index = Index(x, y);
        return (raw & 1) != 0 ? index : paletteColors[index];
    } else if constexpr (Codec == Rgb332) {
        return DecodeColorValue(level.Stored<1>(x, y), 8, RGB565);
    } else if constexpr (Codec == Rgb565) {
        return DecodeColorValue(level.Stored<2>(x, y), 16, RGB565);
    } else if constexpr (Codec == Argb1555) {
        return DecodeColorValue(level.Stored<2>(x, y), 16, ARGB1555);
    } else if constexpr (Codec == Argb4444) {
        return DecodeColorValue(level.Stored<2>(x, y), 16, ARGB4444);
    } else if constexpr (Codec == Rgb888) {
        return level.Stored<3>(x, y);
    } else if constexpr (Codec == Argb8888) {
        return level.Stored<4>(x, y);
    } else if constexpr (Codec == General) {
        // Read at the pixel's width, decoded at the colour width the format code names.
        return DecodeColorValue(level.Value(x, y), colorBits, colorKind);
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
