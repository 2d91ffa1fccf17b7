// stb_image's PIC reader as the baseline sees it: bytes in, red, green, blue, alpha out.
#pragma once

#include <cstddef>
#include <cstdint>

// Four bytes a pixel, rows top to bottom (alpha 0xFF where the file has none); null on failure.
std::uint8_t* StbLoadRgba(const std::uint8_t* bytes, std::size_t size, int& width, int& height);
void StbFree(std::uint8_t* pixels);
