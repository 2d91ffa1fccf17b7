// A Softimage PIC picture in memory: the whole file as read and the decoded pixel buffer,
// width x height x 4 bytes, each row its red, green, blue triplets and then its alpha bytes.
// Read-only: the writing operations are there and do nothing.
#pragma once

#include "image/Image.h"
#include "pic/PicDecoder.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// GetPixel reads a stored triplet as a little-endian word; every build is little-endian.
static_assert(std::endian::native == std::endian::little);

class PicImage;

// The decoded picture seen with its buffer, width and height held by value, as the picture
// export walks it: row by row, without the image's fields being read again after every store
// into the bitmap.
class PicPixels {
public:
    explicit PicPixels(const PicImage& image);
    int Width() const { return width; }
    int Height() const { return height; }
    inline std::uint32_t GetPixel(int x, int y, int raw) const;
    inline PicPixelRow Row(int y) const;

private:
    const std::uint8_t* pixels;
    int width;
    int height;
};

class PicImage final : public Image {
public:
    PicImage() = default;
    ~PicImage() override;

    int Create(int, int, int, int, int, int, int, int) override { return 0; }
    int Load(const char* path) override;
    // Loads the picture from a file's `length` bytes held in memory (a file mapped or read
    // whole, a download, an archive member), exactly as Load loads a file holding those bytes,
    // decoding from them in place. Nothing past `length` is read. Not part of the Image
    // interface: the host hands the plug-in's picture export memory it refuses, and only
    // callers outside the plug-ins (desktop loaders) know the concrete class.
    int LoadBytes(const std::uint8_t* bytes, std::size_t length);
    // The header and packet list of the file at `path`, read and judged as Load reads and
    // judges them, without its scan lines: 1 exactly when Load would succeed, memory allowing.
    // The image itself is left as it was.
    int ReadLayout(const char* path, PicLayout& layout);
    int Save(const char*) override { return 0; }
    std::uint32_t GetPixel(int x, int y, int raw) const override;
    void SetPixel(int, int, std::uint32_t, int) override { }
    std::uint32_t GetPaletteColor(int) const override { return 0; }
    void SetPaletteColor(int, std::uint32_t) override { }
    void Release() override;

    int Width() const override { return pictureWidth; }
    int Height() const override { return pictureHeight; }
    int ColorBits() const override { return PixelBits(); }
    int ColorKind() const override { return pictureColorKind; }
    int PaletteCount() const override { return 0; }
    int PixelBits() const override { return pictureBits; }
    bool WriteRows(const BitmapTarget& bitmap, int width, int height, RowObserver& observer) const override
    {
        return WriteBitmapRows(PicPixels(*this), width, height, bitmap, observer);
    }

private:
    friend class PicPixels;

    // The one decoding of a PIC file, from all `size` of its bytes: Load's copy of the file, or
    // the caller's bytes.
    bool DecodePicture(const std::uint8_t* bytes, std::size_t size);

    std::uint8_t* fileBuffer = nullptr;
    std::uint8_t* pixelBuffer = nullptr;
    // All 0 while no picture is held.
    int pictureWidth = 0;
    int pictureHeight = 0;
    int pictureColorKind = 0;
    int pictureBits = 0;
};

inline PicPixels::PicPixels(const PicImage& image)
    : pixels(image.pixelBuffer),
      // With no picture loaded every read falls outside a picture of no pixels.
      width(image.pixelBuffer != nullptr ? image.pictureWidth : 0),
      height(image.pixelBuffer != nullptr ? image.pictureHeight : 0)
{
}

inline std::uint32_t PicPixels::GetPixel(int x, int y, int) const
{
    // Outside the picture, or with none loaded, there is nothing to read.
    if (x < 0 || x >= width || y < 0 || y >= height)
        return 0;
    const auto columns = static_cast<std::size_t>(width);
    return PicDecodedPixel(pixels + static_cast<std::size_t>(y) * columns * 4, columns, static_cast<std::size_t>(x));
}

inline PicPixelRow PicPixels::Row(int y) const
{
    if (y < 0 || y >= height)
        return {nullptr, 0};
    return {pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4, width};
}

// Defined here so that anything made for this final class inlines it.
inline std::uint32_t PicImage::GetPixel(int x, int y, int raw) const
{
    return PicPixels(*this).GetPixel(x, y, raw);
}
