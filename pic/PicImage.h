// A Softimage PIC picture in memory: the whole file as read and the decoded pixel buffer,
// width x height x 4 bytes, each row its red, green, blue triplets and then its alpha bytes.
// Read-only: the writing operations are there and do nothing.
#pragma once

#include "image/Image.h"

#include <cstddef>
#include <cstdint>

class PicImage final : public Image {
public:
    PicImage() = default;
    ~PicImage() override;

    int Create(int, int, int, int, int, int, int, int) override { return 0; }
    int Load(const char* path) override;
    int Save(const char*) override { return 0; }
    std::uint32_t GetPixel(int x, int y, int raw) const override;
    void SetPixel(int, int, std::uint32_t, int) override {}
    std::uint32_t GetPaletteColor(int) const override { return 0; }
    void SetPaletteColor(int, std::uint32_t) override {}
    void Release() override;

    int Width() const override { return pictureWidth; }
    int Height() const override { return pictureHeight; }
    int ColorBits() const override { return PixelBits(); }
    int ColorKind() const override { return pictureColorKind; }
    int PaletteCount() const override { return 0; }
    int PixelBits() const override { return pictureBits; }

private:
    bool DecodePicture(int fileSize);

    std::uint8_t* fileBuffer = nullptr;
    std::uint8_t* pixelBuffer = nullptr;
    // All 0 while no picture is held.
    int pictureWidth = 0;
    int pictureHeight = 0;
    int pictureColorKind = 0;
    int pictureBits = 0;
};

// Defined here so that the picture export, made for this final class, inlines it.
inline std::uint32_t PicImage::GetPixel(int x, int y, int) const
{
    // Outside the picture, or with none loaded, there is nothing to read.
    if (pixelBuffer == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(pictureWidth) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(pictureHeight))
        return 0;
    const auto width = static_cast<std::size_t>(pictureWidth);
    const std::uint8_t* row = pixelBuffer + static_cast<std::size_t>(y) * width * 4;
    const std::uint8_t* rgb = row + 3 * static_cast<std::size_t>(x);
    const std::uint8_t alpha = row[3 * width + static_cast<std::size_t>(x)];
    return static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(rgb[0]) << 16 |
           static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}
