// A plain in-memory picture for tests of the shared code. Every access is checked: a read or
// write outside the picture or its palette fails the test. It records the raw flags it is
// given.
#pragma once

#include "image/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

constexpr std::uint32_t untouched = 0xDEADBEEF;
constexpr bool withCoordinates = true;

// A picture whose every access is checked: a read or write outside it fails the test. It
// records the raw flags the copy passes.
class TestImage final : public Image {
public:
    // With `coordinates`, each pixel holds its own coordinates, (y << 16) | x, so that a copy
    // shows what it sampled, and the palette entries differ from each other.
    TestImage(int width, int height, int paletteCount = 0, bool coordinates = false)
        : values(Count(width, height), untouched), palette(static_cast<std::size_t>(paletteCount), untouched)
    {
        this->width = width;
        this->height = height;
        this->paletteCount = paletteCount;
        colorBits = 32;
        colorKind = 8;
        pixelBits = paletteCount != 0 ? 8 : 32;
        if (!coordinates)
            return;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                values[Index(x, y)] = Coordinate(x, y);
        }
        for (int k = 0; k < paletteCount; ++k)
            palette[static_cast<std::size_t>(k)] = 0xFF000000u | static_cast<std::uint32_t>(k * 0x010203);
    }
    static std::uint32_t Coordinate(int x, int y)
    {
        return static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x);
    }

    int Create(int, int, int, int, int, int, int, int) override { return 0; }
    int Load(const char*) override { return 0; }
    int Save(const char*) override { return 0; }
    void Release() override { }

    std::uint32_t GetPixel(int x, int y, int raw) const override
    {
        readRaw.push_back(raw);
        if (!Inside(x, y))
            return 0;
        const std::uint32_t value = values[Index(x, y)];
        return paletteCount != 0 && (raw & 1) == 0 ? GetPaletteColor(static_cast<int>(value & 0xFF)) : value;
    }
    void SetPixel(int x, int y, std::uint32_t value, int raw) override
    {
        writtenRaw.push_back(raw);
        if (Inside(x, y))
            values[Index(x, y)] = value;
    }
    std::uint32_t GetPaletteColor(int index) const override
    {
        if (index < 0 || index >= paletteCount) {
            ADD_FAILURE() << "palette entry " << index << " read outside the palette";
            return 0;
        }
        return palette[static_cast<std::size_t>(index)];
    }
    void SetPaletteColor(int index, std::uint32_t color) override
    {
        if (index < 0 || index >= paletteCount) {
            ADD_FAILURE() << "palette entry " << index << " written outside the palette";
            return;
        }
        palette[static_cast<std::size_t>(index)] = color;
    }

    std::uint32_t At(int x, int y) const { return values[Index(x, y)]; }

    std::vector<std::uint32_t> values;
    std::vector<std::uint32_t> palette;
    mutable std::vector<int> readRaw;
    std::vector<int> writtenRaw;

private:
    // Pictures too large to hold are only ever asked for their size.
    static std::size_t Count(int width, int height)
    {
        const long long count = static_cast<long long>(width) * height;
        return count <= (1 << 24) ? static_cast<std::size_t>(count) : 0;
    }
    bool Inside(int x, int y) const
    {
        if (x >= 0 && y >= 0 && x < width && y < height && Index(x, y) < values.size())
            return true;
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") accessed outside a " << width << " x " << height
                      << " picture";
        return false;
    }
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};
