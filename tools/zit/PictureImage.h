// A decoded picture held in memory, offered to ZitImage::CopyFrom as its source: direct
// colours, or palette indices with their palette. As the destination of a CopyFrom, it takes
// direct colours only (a scaled copy of a picture before its levels are made).
#pragma once

#include "image/Image.h"

#include <cstdint>

class PictureImage final : public Image {
public:
    // `values` holds width x height colours (0xAARRGGBB), or indices into `entries` when
    // `entryCount` is not 0. Neither array is copied or owned.
    PictureImage(int width, int height, std::uint32_t* values, const std::uint32_t* entries, int entryCount)
        : values(values), entries(entries)
    {
        this->width = width;
        this->height = height;
        paletteCount = entryCount;
        colorBits = 32;
        colorKind = 8;
        pixelBits = entryCount != 0 ? 8 : 32;
    }

    int Create(int, int, int, int, int, int, int, int) override { return 0; }
    int Load(const char*) override { return 0; }
    int Save(const char*) override { return 0; }
    void SetPixel(int x, int y, std::uint32_t value, int) override
    {
        if (paletteCount == 0 && x >= 0 && y >= 0 && x < width && y < height)
            values[static_cast<std::int64_t>(y) * width + x] = value;
    }
    void SetPaletteColor(int, std::uint32_t) override { }
    void Release() override { }

    std::uint32_t GetPixel(int x, int y, int raw) const override
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        const std::uint32_t value = values[static_cast<std::int64_t>(y) * width + x];
        return paletteCount != 0 && (raw & 1) == 0 ? GetPaletteColor(static_cast<int>(value)) : value;
    }

    std::uint32_t GetPaletteColor(int index) const override
    {
        return index >= 0 && index < paletteCount ? entries[index] : 0;
    }

private:
    std::uint32_t* values;
    const std::uint32_t* entries;
};
