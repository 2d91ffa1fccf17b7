// A ZIT texture in memory, kept in the layout of the file: header, palette block, pixel
// block (level 0, then the mipmap chain). Pixel access addresses level 0 and never reaches
// outside the blocks, whatever the header says.
#pragma once

#include "image/Image.h"
#include "zit/ZitHeader.h"

#include <cstdint>

class ZitImage final : public Image {
public:
    ZitImage() = default;
    ~ZitImage() override;

    int Create(int colorBits, int colorKind, int paletteCount, int indexBits, int width, int height, int extra,
               int flags) override;
    int Load(const char* path) override;
    // Generates the mipmap chain (when the header asks for one), writes PATH.tmp beside PATH
    // and renames it over PATH once complete. 0 when any write, the final flush or the rename
    // fails; the file at PATH is then as it was.
    int Save(const char* path) override;
    std::uint32_t GetPixel(int x, int y, int raw) const override;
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
    // Where one level lies in the pixel block.
    struct LevelSpan {
        int level;
        int width;
        int height;
        std::int64_t start;
        std::int64_t size;
    };

    bool FindLevel(int level, LevelSpan& span) const;
    std::uint32_t ReadLevelIndex(const LevelSpan& span, int x, int y) const;
    void WriteLevelIndex(const LevelSpan& span, int x, int y, std::uint32_t index);
    void GenerateMipmaps();
    void GenerateColorLevel(const LevelSpan& source, const LevelSpan& destination);
    void GenerateIndexLevel(const LevelSpan& source, const LevelSpan& destination);

    bool AllocateBlocks();
    std::int64_t PixelOffset(int x, int y, int pixelBits) const;
    std::uint32_t ReadPixelBytes(std::int64_t offset, int count) const;
    bool PaletteEntryHeld(int index) const;

    // Zeroed while the image holds no texture, so every attribute then reads 0.
    ZitHeader header{};
    std::uint8_t* palette = nullptr;
    std::uint8_t* pixels = nullptr;
    std::int32_t paletteBytes = 0;
    std::int32_t pixelBytes = 0;
};
