// stb_image's TGA and BMP readers as zit import sees them: bytes in, the picture's size
// or its pixels out.
#pragma once

#include <cstddef>
#include <cstdint>

// The width and height the bytes' header announces; false when no reader knows the bytes.
bool StbPictureSize(const std::uint8_t* bytes, std::size_t size, int& width, int& height);
// Four bytes a pixel (red, green, blue, alpha; alpha 0xFF where the file has none), rows from
// the top down; null on failure, with stb's reason in StbFailureReason. Free with StbFree.
std::uint8_t* StbDecodeRgba(const std::uint8_t* bytes, std::size_t size, int& width, int& height);
// Why the last decoding on this thread failed.
const char* StbFailureReason();
void StbFree(std::uint8_t* pixels);
