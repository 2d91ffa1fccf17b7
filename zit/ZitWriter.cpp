// Saving a ZitImage: the mipmap chain is made in the image's own pixel block, each level by
// averaging 2x2 blocks of the level before it, and the texture goes out in the layout it is
// held in.
#include "zit/ZitImage.h"

#include "image/ColorCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Channel by channel: the four 8-bit values summed and shifted right by 2 (rounding down).
// ARGB1555's bit 15 decodes to alpha 0xFF, so a block keeps it when three or four of its
// pixels have it.
std::uint32_t AverageColor(const std::uint32_t (&colors)[4])
{
    std::uint32_t average = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t sum = 0;
        for (std::uint32_t color : colors)
            sum += (color >> shift) & 0xFF;
        average |= (sum >> 2) << shift;
    }
    return average;
}

std::uint32_t SquaredDistance(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t distance = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        distance += static_cast<std::uint32_t>(difference * difference);
    }
    return distance;
}

// The first entry closest to `color` over alpha, red, green and blue; 0 for an empty palette.
std::uint32_t NearestEntry(const std::uint32_t* entries, int count, std::uint32_t color)
{
    std::uint32_t nearest = 0;
    std::uint32_t best = UINT32_MAX;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t distance = SquaredDistance(entries[k], color);
        if (distance < best) {
            best = distance;
            nearest = static_cast<std::uint32_t>(k);
        }
    }
    return nearest;
}

}  // namespace

void ZitImage::GenerateColorLevel(const LevelSpan& source, const LevelSpan& destination)
{
    // A direct format without a colour codec (pixels of 4 or 12 bits, say) has nothing to average.
    const int bits = header.PixelBits();
    if (!IsWholeBytePixel(bits))
        return;
    const int kind = header.ColorKind();
    const int sourceStride = source.width * bits / 8;
    const int stride = destination.width * bits / 8;
    std::uint8_t* from = pixels + source.start;
    std::uint8_t* to = pixels + destination.start;
    for (int i = 0; i < destination.height; ++i) {
        for (int j = 0; j < destination.width; ++j) {
            const std::uint32_t colors[4] = {
                ReadPixelColor(2 * j, 2 * i, bits, kind, sourceStride, from),
                ReadPixelColor(2 * j + 1, 2 * i, bits, kind, sourceStride, from),
                ReadPixelColor(2 * j, 2 * i + 1, bits, kind, sourceStride, from),
                ReadPixelColor(2 * j + 1, 2 * i + 1, bits, kind, sourceStride, from),
            };
            WritePixelColor(j, i, AverageColor(colors), bits, kind, stride, to);
        }
    }
}

void ZitImage::GenerateIndexLevel(const LevelSpan& source, const LevelSpan& destination)
{
    const int bits = header.PixelBits();
    if (bits != 4 && bits != 8)
        return;
    // Averaging the indices themselves would pick unrelated entries: the palette colours are
    // averaged instead, and the level takes the entry nearest to that average. Only entries an
    // index can reach are candidates.
    std::uint32_t entries[256];
    const int count = PaletteCount() < (1 << bits) ? PaletteCount() : (1 << bits);
    for (int k = 0; k < count; ++k)
        entries[k] = GetPaletteColor(k);
    // An index without an entry reads colour 0, as GetPaletteColor gives it.
    const auto colorOf = [&](int x, int y) {
        const std::uint32_t index = ReadLevelIndex(source, x, y);
        return index < static_cast<std::uint32_t>(count) ? entries[index] : 0u;
    };
    for (int i = 0; i < destination.height; ++i) {
        for (int j = 0; j < destination.width; ++j) {
            const std::uint32_t colors[4] = {colorOf(2 * j, 2 * i), colorOf(2 * j + 1, 2 * i),
                                             colorOf(2 * j, 2 * i + 1), colorOf(2 * j + 1, 2 * i + 1)};
            WriteLevelIndex(destination, j, i, NearestEntry(entries, count, AverageColor(colors)));
        }
    }
}

void ZitImage::GenerateMipmaps()
{
    // The bound is the halvings of the width alone: a picture wider than high reports levels
    // of height 0 past its chain, which hold nothing.
    const int levelCount = header.LevelCount();
    std::printf("MipmapLevel= %d\n", levelCount);
    LevelSpan source{};
    bool sourceHeld = FindLevel(0, source);
    for (int level = 1; level < levelCount; ++level) {
        int levelWidth = 0;
        int levelHeight = 0;
        header.LevelDimensions(level, levelWidth, levelHeight);
        std::printf("level=%d %dx%d\n", level, levelWidth, levelHeight);
        // A level without room in the block (see StoredLevel) is reported and skipped, and so is
        // every level after it, which would be made from it.
        LevelSpan destination{};
        if (!sourceHeld || !FindLevel(level, destination)) {
            sourceHeld = false;
            continue;
        }
        if (header.IsPalettized())
            GenerateIndexLevel(source, destination);
        else
            GenerateColorLevel(source, destination);
        source = destination;
    }
}

int ZitImage::Save(const char* path)
{
    if (pixels == nullptr || path == nullptr)
        return 0;
    // Opened first: a file that cannot be written is refused before a level is made or a line
    // printed. The target itself is replaced only by CloseFile, once every write went out.
    if (OpenWrite(path) == 0)
        return 0;
    bool written = WriteBlock(&header, sizeof header) == 1;
    // A block of 0 bytes (an empty palette, a picture 0 pixels wide) has nothing to write.
    if (paletteBytes > 0)
        written = WriteBlock(palette, paletteBytes) == 1 && written;
    if (header.HasMipmaps())
        GenerateMipmaps();
    if (pixelBytes > 0)
        written = WriteBlock(pixels, pixelBytes) == 1 && written;
    // CloseFile abandons the file after a failed write, and fails itself when the last bytes,
    // the sync or the replacement fail.
    return CloseFile() == 1 && written ? 1 : 0;
}
