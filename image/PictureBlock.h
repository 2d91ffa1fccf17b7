// A picture read whole into a block of its own, for a host that is asked for pixels after the
// read (a WIC frame's CopyPixels, any rectangle, any stride): the rows go into the block through
// the picture driver, in the host's pixel order, and any rectangle is copied out of it with
// every bound checked before the first byte is written. Nothing here is any host's own.
#pragma once

#include "image/PictureDriver.h"
#include "image/PixelOrder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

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

class PictureBlock {
public:
    // Reads the rows a request of `width` x `height` gets (0 x 0: the picture itself) from the
    // driver, in stage Sized, in the order `orderOf` chooses for the picture's alpha and palette.
    Refusal Read(PictureDriver& driver, PictureSource& source, int width, int height,
                 PixelOrder (*orderOf)(bool hasAlpha, int paletteEntries));

    int Width() const { return width; }
    int Height() const { return height; }
    bool HasAlpha() const { return hasAlpha; }
    PixelOrder Order() const { return order; }
    int PixelBytes() const { return PixelOrderBytes(order); }
    // A palettized picture's colours (see RowStream::PaletteColor); none otherwise.
    int PaletteEntries() const { return paletteEntries; }
    const std::uint32_t* Palette() const { return palette; }

    // Copies `rect` into `out`, row after row `stride` bytes apart, checking every bound
    // before the first byte is written: `bufferBytes` is what `out` holds.
    CopyResult Copy(const PixelRect& rect, std::uint64_t stride, std::uint64_t bufferBytes, std::uint8_t* out) const;

private:
    std::unique_ptr<std::uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    PixelOrder order = PixelOrder::Bgra;
    int paletteEntries = 0;
    std::uint32_t palette[256] = {};
};
