/*
 * Turns a plug-in's 24-bit bitmap into top-down RGB rows and writes them as a PNG. The header is
 * checked against the pixel block before any row is read.
 */
#include "host/BitmapPng.h"

#include "png/PngFile.h"

#include <cstdint>
#include <vector>

bool WriteBitmapPng(const std::string& path, BitmapBlocks& bitmap, std::string& error)
{
    const DibHeader header = bitmap.Header();
    const std::int32_t width = header.Width();
    const std::int32_t height = header.Height();
    // A negative height marks top-down rows. Widening to 64 bits keeps the magnitude of the
    // smallest int32 from overflowing.
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::int64_t stride = header.Stride();
    const std::uint8_t* pixels = bitmap.PixelBytes();
    // Each row is `stride` bytes. A width of 5 gives 15 bytes, padded to 16. Requiring stride *
    // rows to fit within the declared image size keeps every read inside the block.
    if (header.BitCount() != 24 || width <= 0 || rows == 0 || stride * rows > header.ImageBytes() ||
        pixels == nullptr) {
        error = "the plug-in handed over a bitmap that is not 24 bits or does not fit its block";
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(rows));
    for (std::int64_t y = 0; y < rows; ++y) {
        // A positive height stores the bottom row first.
        const std::uint8_t* from = pixels + (height > 0 ? rows - 1 - y : y) * stride;
        std::uint8_t* to = rgb.data() + y * width * 3;
        for (std::int32_t x = 0; x < width; ++x, from += 3, to += 3) {
            // Bitmap pixels are blue, green, red; the PNG wants red first.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return WritePng(path, width, static_cast<int>(rows), 3, rgb.data(), error);
}
