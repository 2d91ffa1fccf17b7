// stb_image's TGA, BMP and JPEG readers as zit import sees them: bytes in, the picture's size
// or its pixels out.
#pragma once

#include <cstddef>
#include <cstdint>

// Why stb must not be given the bytes, or null: a file longer than it counts, or a JPEG Huffman
// table of more than 256 codes, which Debian's stb_image would build past its room. The
// functions below refuse such bytes themselves as well.
const char* StbRefusal(const std::uint8_t* bytes, std::size_t size);
// The width and height the bytes' header announces; false when no reader knows the bytes.
bool StbPictureSize(const std::uint8_t* bytes, std::size_t size, int& width, int& height);
// Four bytes a pixel (red, green, blue, alpha; alpha 0xFF where the file has none), rows from
// the top down; null on failure, with stb's reason in StbFailureReason. Free with StbFree.
std::uint8_t* StbDecodeRgba(const std::uint8_t* bytes, std::size_t size, int& width, int& height);
// Why the last decoding on this thread failed.
const char* StbFailureReason();
void StbFree(std::uint8_t* pixels);
