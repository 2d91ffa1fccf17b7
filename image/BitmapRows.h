// The rows of the bitmap the plug-ins hand their host: 24 bits a pixel (blue, green, red), each
// row raised to a multiple of four bytes, the rows bottom-up. What a picture costs the plug-ins
// is counted with it too, and every image writes its rows into it the same way.
#pragma once

#include "image/PixelOrder.h"

#include <cstddef>
#include <cstdint>

// Bytes per bitmap row: three per pixel, raised to a multiple of four.
constexpr std::int64_t BitmapStride(int width)
{
    return (3 * static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3};
}

// The bitmap's pixel rows of a picture of `width` x `height`; 0 for negative sizes.
constexpr std::uint64_t BitmapBytes(int width, int height)
{
    return width < 0 || height < 0
               ? 0
               : static_cast<std::uint64_t>(BitmapStride(width)) * static_cast<std::uint64_t>(height);
}

// Where an image writes the bitmap's rows: row 0 (the picture's top row, the last in memory) at
// `top`, each next one `stride` bytes before it, every pixel PixelOrder::Bgr. The order is the
// bitmap's own, known at compile time: no choice lies between an image and its pixel loop.
struct BitmapTarget {
    std::uint8_t* top = nullptr;
    std::size_t stride = 0;

    std::uint8_t* Row(int y) const { return top - static_cast<std::size_t>(y) * stride; }
};

// Writes `height` rows of `width` pixels of `pixels`, a view offering Row(y) for any y, into
// `bitmap`, telling `observer` after each row; false when it stopped them. The bitmap's size
// drives the loop, so no view, whatever its own size, writes past it. `pixels` is taken by
// value: a copy that belongs to the row loop, which no store into the bitmap can reach, so its
// fields stay in registers.
template <class Pixels>
bool WriteBitmapRows(Pixels pixels, int width, int height, const BitmapTarget& bitmap, RowObserver& observer)
{
    for (int y = 0; y < height; ++y) {
        WriteRowAs<PixelOrder::Bgr>(pixels.Row(y), width, bitmap.Row(y));
        if (!observer.RowWritten(y))
            return false;
    }
    return true;
}
