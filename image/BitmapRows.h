// The rows of the bitmap the plug-ins hand their host: 24 bits a pixel, each row raised to a
// multiple of four bytes. What a picture costs the plug-ins is counted with it too.
#pragma once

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
