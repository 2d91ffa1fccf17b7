// A ZIT texture in memory, kept in the layout of the file: header, palette block, pixel
// block (level 0, then the mipmap chain). Pixel access addresses level 0 and never reaches
// outside the blocks, whatever the header says.
#pragma once

#include "image/ColorCodec.h"
#include "image/Image.h"
#include "zit/ZitHeader.h"
#include "zit/ZitPixels.h"

#include <cstddef>
#include <cstdint>

class ZitPaletteSearch;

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
    bool WriteRows(const BitmapTarget& bitmap, int width, int height, RowObserver& observer) const override;

    // Calls `visit` with level 0 seen through this texture's codec (a ZitPixels).
    template <class Visitor>
    decltype(auto) VisitPixels(Visitor&& visit) const;

    // The format code that Create chooses for its arguments.
    static int SelectFormat(int colorBits, int colorKind, int paletteCount, int indexBits);

    const ZitHeader& Header() const { return header; }
    const std::uint8_t* PixelBlock() const { return pixels; }
    std::int32_t PixelBlockBytes() const { return pixelBytes; }

    // Mipmap levels as stored. A level is stored when all of its bytes lie in the pixel block;
    // level 0 is the picture of GetPixel. Pixels outside a stored level read as 0.
    bool LevelStored(int level) const;
    std::uint32_t GetLevelPixel(int level, int x, int y, int raw) const;
    // Stores pixel (x, y) of mipmap level `level` (1 or more) as SetPixel stores one of level 0:
    // an index when the texture has a palette, a colour otherwise. A caller that made the chain
    // itself hands it over this way; from the first such pixel on, Save stores the levels as
    // given instead of averaging them. A pixel outside a stored level takes no write.
    void SetLevelPixel(int level, int x, int y, std::uint32_t value, int raw);

private:
    // Level `level` as a view of the pixel block; a view of no pixels when the block does not
    // hold it (see ZitHeader::LevelPlace).
    ZitLevel Level(int level) const;
    // Stores a pixel of `level` as SetPixel describes it.
    void StorePixel(const ZitLevel& level, int x, int y, std::uint32_t value);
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
    // Works out again the colours of palette entries 0 to 255, after the header or the
    // palette block changed.
    void CachePaletteColors();

    // Zeroed while the image holds no texture, so every attribute then reads 0.
    ZitHeader header{};
    std::uint8_t* palette = nullptr;
    std::uint8_t* pixels = nullptr;
    std::int32_t paletteBytes = 0;
    std::int32_t pixelBytes = 0;
    // Set by SetLevelPixel: the chain was made by the caller, and Save keeps it.
    bool levelsGiven = false;
    // The colours of palette entries 0 to 255 (0 past the palette), the only ones an index
    // of 4 or 8 bits can name.
    std::uint32_t paletteColors[256] = {};
};

template <class Visitor>
decltype(auto) ZitImage::VisitPixels(Visitor&& visit) const
{
    return VisitZitPixels(header, Level(0), paletteColors, visit);
}

inline std::uint32_t ZitImage::GetPixel(int x, int y, int raw) const
{
    return VisitPixels([x, y, raw](const auto& level) { return level.GetPixel(x, y, raw); });
}
