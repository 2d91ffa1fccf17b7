// What the row-stream tests of both formats share: every pixel order a host asks for, the
// bytes of a colour in each, written out by hand, and the chunkings a host may feed a file in.
#pragma once

#include "TestFiles.h"
#include "image/PixelOrder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr PixelOrder allPixelOrders[] = {PixelOrder::Rgb, PixelOrder::Rgba, PixelOrder::Bgr, PixelOrder::Bgra,
                                                PixelOrder::Bgrx};

inline const char* PixelOrderName(PixelOrder order)
{
    switch (order) {
    case PixelOrder::Rgb: return "Rgb";
    case PixelOrder::Rgba: return "Rgba";
    case PixelOrder::Bgr: return "Bgr";
    case PixelOrder::Bgra: return "Bgra";
    case PixelOrder::Bgrx: return "Bgrx";
    case PixelOrder::Index8: return "Index8";
    }
    return "?";
}

// Appends the colour 0xAARRGGBB as the bytes of a pixel in `order`, channel by channel (an
// index in Index8).
inline void AppendPixel(Bytes& out, PixelOrder order, std::uint32_t color)
{
    const auto alpha = static_cast<std::uint8_t>(color >> 24);
    const auto red = static_cast<std::uint8_t>(color >> 16);
    const auto green = static_cast<std::uint8_t>(color >> 8);
    const auto blue = static_cast<std::uint8_t>(color);
    switch (order) {
    case PixelOrder::Rgb: out.insert(out.end(), {red, green, blue}); return;
    case PixelOrder::Rgba: out.insert(out.end(), {red, green, blue, alpha}); return;
    case PixelOrder::Bgr: out.insert(out.end(), {blue, green, red}); return;
    case PixelOrder::Bgra: out.insert(out.end(), {blue, green, red, alpha}); return;
    case PixelOrder::Bgrx: out.insert(out.end(), {blue, green, red, 0xFF}); return;
    // The "colour" of an index is the index.
    case PixelOrder::Index8: out.push_back(blue); return;
    }
}

inline Bytes PixelIn(PixelOrder order, std::uint32_t color)
{
    Bytes bytes;
    AppendPixel(bytes, order, color);
    return bytes;
}

// The sizes of the chunks a host hands over, in turn, over and over.
struct Chunking {
    const char* name;
    std::vector<std::size_t> sizes;
};

// 513 bytes is the longest PIC run, what a stream may carry from one chunk to the next.
inline const Chunking chunkings[] = {
    {"1-byte chunks", {1}},
    {"7-byte chunks", {7}},
    {"64 KiB chunks", {65536}},
    {"irregular chunks", {3, 1, 100, 2, 513, 5, 64, 1, 1000, 9, 17, 13}},
};
