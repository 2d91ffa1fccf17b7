// A picture decoded for a WIC host, over the picture driver (image/PictureDriver.h): the header
// read once, at the stream's position when the decoder was initialized, then any level the
// host asks for decoded into a block of its pixel format, from which any rectangle is copied.
// Nothing here is Windows': the COM classes read the file through a PictureSource over an
// IStream, and a native program can drive the same code.
#pragma once

#include "image/PictureDriver.h"
#include "image/PixelOrder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The picture's size as its header tells it, and the size of the rows a request gets.
struct PictureShape {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    int rowsWidth = 0;
    int rowsHeight = 0;
};

// The pixel order of a picture: straight BGRA with alpha, BGR without (WIC's 32bppBGRA and
// 24bppBGR), and its bytes per pixel.
constexpr PixelOrder WicPixelOrder(bool hasAlpha)
{
    return hasAlpha ? PixelOrder::Bgra : PixelOrder::Bgr;
}

// A request of 0 x 0 asks for the picture itself; a larger one lets a texture with a mipmap
// chain answer from the smallest stored level at least that large that the file holds.
struct RowsRequest {
    int width = 0;
    int height = 0;
};

struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

enum class CopyResult : std::uint8_t {
    Copied,
    BadRectangle,  // not inside the picture
    BadStride,     // shorter than a row of the rectangle
    SmallBuffer,   // the buffer ends before the rectangle's last byte
};

class DecodedPicture {
public:
    int Width() const { return width; }
    int Height() const { return height; }
    bool HasAlpha() const { return hasAlpha; }
    int PixelBytes() const { return PixelOrderBytes(WicPixelOrder(hasAlpha)); }

    // Copies `rect` into `out`, row after row `stride` bytes apart, checking every bound
    // before the first byte is written: `bufferBytes` is what `out` holds.
    CopyResult Copy(const PixelRect& rect, std::uint64_t stride, std::uint64_t bufferBytes, std::uint8_t* out) const;

private:
    friend class PictureFile;

    std::unique_ptr<std::uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};

// The file a decoder was initialized with.
class PictureFile {
public:
    explicit PictureFile(const PictureFormat& format) : driver(format) { }

    // Reads the header from the source's start: Refusal::None when it tells a picture.
    Refusal Open(PictureSource& source);
    // After Open: the size of the rows `request` gets, told without a read.
    PictureShape Info(RowsRequest request);
    // Decodes the rows `request` gets.
    Refusal Decode(PictureSource& source, RowsRequest request, DecodedPicture& picture);

private:
    PictureDriver driver;
};
