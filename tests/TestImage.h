// A plain in-memory picture for tests of the shared code: pixels are whatever the test puts
// there, colours or palette indices, and every access is checked against its size.
#pragma once

#include "image/Image.h"

#include <vector>

class TestImage final : public Image {
public:
    TestImage(int width, int height, int paletteCount = 0) : pixelValues(Count(width, height)), palette(paletteCount)
    {
        this->width = width;
        this->height = height;
        this->paletteCount = paletteCount;
        colorBits = 32;
        colorKind = 8;
        pixelBits = paletteCount != 0 ? 8 : 32;
    }

    int Create(int, int, int, int, int, int, int, int) override { return 0; }
    int Load(const char*) override { return 0; }
    int Save(const char*) override { return 0; }
    std::uint32_t GetPixel(int x, int y, int raw) const override
    {
        const std::uint32_t value = pixelValues.at(Index(x, y));
        return paletteCount != 0 && (raw & 1) == 0 ? palette.at(value) : value;
    }
    void SetPixel(int x, int y, std::uint32_t value, int) override { pixelValues.at(Index(x, y)) = value; }
    std::uint32_t GetPaletteColor(int index) const override { return palette.at(static_cast<std::size_t>(index)); }
    void SetPaletteColor(int index, std::uint32_t color) override { palette.at(static_cast<std::size_t>(index)) = color; }
    void Release() override {}

    std::vector<std::uint32_t> pixelValues;
    std::vector<std::uint32_t> palette;

private:
    static std::size_t Count(int width, int height)
    {
        // Pictures too large to hold are only ever asked for their size.
        const long long count = static_cast<long long>(width) * height;
        return count <= (1 << 24) ? static_cast<std::size_t>(count) : 0;
    }
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};
