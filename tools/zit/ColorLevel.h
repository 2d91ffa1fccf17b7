// A picture or a mipmap level as zit import works on it before it is stored: 0xAARRGGBB
// colours (or palette indices), row by row from the top.
#pragma once

#include "png/PngFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

struct ColorLevel {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint32_t[]> colors;

    // False when memory runs out; the values are then undefined.
    bool Allocate(int levelWidth, int levelHeight)
    {
        width = levelWidth;
        height = levelHeight;
        colors.reset(new (std::nothrow) std::uint32_t[Count()]);
        return colors != nullptr;
    }
    std::size_t Count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    std::uint32_t& At(int x, int y) { return colors[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t At(int x, int y) const { return colors[static_cast<std::size_t>(y) * width + x]; }
};

// The picture's colours; false when memory runs out.
inline bool ColorLevelFromPicture(const RgbaPicture& picture, ColorLevel& level)
{
    if (!level.Allocate(picture.width, picture.height))
        return false;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            level.At(x, y) = picture.Color(x, y);
    }
    return true;
}

constexpr int ChannelShift(int channel)  // 0 red, 1 green, 2 blue, 3 alpha
{
    return channel == 3 ? 24 : 16 - 8 * channel;
}

constexpr int Channel(std::uint32_t color, int channel)
{
    return static_cast<int>((color >> ChannelShift(channel)) & 0xFF);
}
