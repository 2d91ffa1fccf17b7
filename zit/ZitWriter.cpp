// Saving a ZitImage: the mipmap chain is made in the image's own pixel block, each level by
// averaging 2x2 blocks of the level before it, and the texture goes out in the layout it is
// held in.
#include "zit/ZitImage.h"

#include "image/ColorCodec.h"
#include "zit/ZitPaletteSearch.h"

#include <cstdint>
#include <cstdio>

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

}  // namespace

void ZitImage::GenerateColorLevel(const ZitLevel& source, const ZitLevel& destination)
{
    // A direct format without a colour codec (pixels of 4 or 12 bits, say) has nothing to average.
    const int bits = header.PixelBits();
    if (!IsWholeBytePixel(bits))
        return;
    // The stored values are read as colours of the pixel's own width, whatever the format's
    // colour width says.
    const int kind = header.ColorKind();
    const auto colorOf = [&](int x, int y) { return DecodeColorValue(source.Value(x, y), bits, kind); };
    for (int i = 0; i < destination.Height(); ++i) {
        for (int j = 0; j < destination.Width(); ++j) {
            const std::uint32_t colors[4] = {colorOf(2 * j, 2 * i), colorOf(2 * j + 1, 2 * i),
                                             colorOf(2 * j, 2 * i + 1), colorOf(2 * j + 1, 2 * i + 1)};
            destination.SetValue(j, i, EncodeColorValue(AverageColor(colors), bits, kind));
        }
    }
}

void ZitImage::GenerateIndexLevel(const ZitLevel& source, const ZitLevel& destination, ZitPaletteSearch& search)
{
    // Averaging the indices themselves would pick unrelated entries: the palette colours are
    // averaged instead, and the level takes the entry nearest to that average. Only entries an
    // index can reach are candidates.
    std::uint32_t entries[256];
    const int count = PaletteEntriesIndexed(entries);
    // An index without an entry reads colour 0, as GetPaletteColor gives it.
    const auto colorOf = [&](int x, int y) {
        const std::uint32_t index = source.Value(x, y);
        return index < static_cast<std::uint32_t>(count) ? entries[index] : 0u;
    };
    for (int i = 0; i < destination.Height(); ++i) {
        for (int j = 0; j < destination.Width(); ++j) {
            const std::uint32_t colors[4] = {colorOf(2 * j, 2 * i), colorOf(2 * j + 1, 2 * i),
                                             colorOf(2 * j, 2 * i + 1), colorOf(2 * j + 1, 2 * i + 1)};
            destination.SetValue(j, i, search.Nearest(AverageColor(colors)));
        }
    }
}

int ZitImage::PaletteEntriesIndexed(std::uint32_t (&entries)[256]) const
{
    const int bits = header.PixelBits();
    const int count = PaletteCount() < (1 << bits) ? PaletteCount() : (1 << bits);
    for (int k = 0; k < count; ++k)
        entries[k] = GetPaletteColor(k);
    return count;
}

void ZitImage::GenerateMipmaps()
{
    // The bound is the halvings of the width alone: a picture wider than high reports levels
    // of height 0 past its chain, which hold nothing.
    const int levelCount = header.LevelCount();
    std::printf("MipmapLevel= %d\n", levelCount);
    // Index levels are made only at the widths an index has; the palette is searched through
    // one table for the whole chain.
    const int bits = header.PixelBits();
    const bool indexed = header.IsPalettized() && (bits == 4 || bits == 8);
    std::uint32_t entries[256] = {};
    const int entryCount = indexed ? PaletteEntriesIndexed(entries) : 0;
    ZitPaletteSearch search(entries, entryCount);
    ZitLevel source = Level(0);
    bool sourceStored = LevelStored(0);
    for (int level = 1; level < levelCount; ++level) {
        int levelWidth = 0;
        int levelHeight = 0;
        header.LevelDimensions(level, levelWidth, levelHeight);
        std::printf("level=%d %dx%d\n", level, levelWidth, levelHeight);
        // A level without room in the block (see StoredLevel) is reported and skipped, and so is
        // every level after it, which would be made from it.
        if (!sourceStored || !LevelStored(level)) {
            sourceStored = false;
            continue;
        }
        const ZitLevel destination = Level(level);
        if (indexed)
            GenerateIndexLevel(source, destination, search);
        else if (!header.IsPalettized())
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
    std::uint8_t headerBytes[ZitHeaderSize];
    header.Store(headerBytes);
    bool written = WriteBlock(headerBytes, ZitHeaderSize) == 1;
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
