// Making, changing and saving a ZitImage: a texture created in a format of the table, its
// pixels and palette set, its levels read as the writer made them; on saving, the mipmap chain
// is made in the image's own pixel block, each level by averaging 2x2 blocks of the level
// before it, and the texture goes out in the layout it is held in.
#include "zit/ZitImage.h"

#include "image/ColorCodec.h"
#include "zit/ZitFormats.h"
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

int ZitImage::SelectFormat(int colorBits, int colorKind, int paletteCount, int indexBits)
{
    // The row the arguments describe: the layout that reads colours of these bits and kind (the
    // kind tells only layouts of one width apart), and a palette count of 0 asks for direct
    // colour whatever the index bits say.
    const ColorLayout* layout = FindColorLayout(colorBits, colorKind);
    for (const ZitFormat& format : zitFormats) {
        if (format.layout == layout && format.IsPalettized() == (paletteCount != 0) &&
            format.IndexBits() == (paletteCount != 0 ? indexBits : 0))
            return format.code;
    }
    // Every other request is made 32-bit direct colour, its palette count kept.
    return 0x2084;
}

int ZitImage::Create(int colorBits, int colorKind, int paletteCount, int indexBits, int width, int height, int extra,
                     int flags)
{
    levelsGiven = false;
    header.Init(SelectFormat(colorBits, colorKind, paletteCount, indexBits), paletteCount, flags, width, height, extra);
    if (!AllocateBlocks()) {
        Release();
        return 0;
    }
    CachePaletteColors();
    return 1;
}

void ZitImage::SetPixel(int x, int y, std::uint32_t value, int)
{
    StorePixel(Level(0), x, y, value);
}

void ZitImage::StorePixel(const ZitLevel& level, int x, int y, std::uint32_t value)
{
    const int bits = header.PixelBits();
    // The palette count, not the format's palette marker, says whether the value is an index.
    if (PaletteCount() != 0) {
        if (bits == 4 || bits == 8)
            level.SetValue(x, y, value);
    } else if (IsWholeBytePixel(bits)) {
        level.SetValue(x, y, EncodeColor(value, ColorBits(), ColorKind()));
    }
}

void ZitImage::SetLevelPixel(int level, int x, int y, std::uint32_t value, int)
{
    if (level < 1 || !LevelStored(level))
        return;
    levelsGiven = true;
    StorePixel(Level(level), x, y, value);
}

void ZitImage::SetPaletteColor(int index, std::uint32_t color)
{
    if (palette == nullptr || !ZitPaletteEntryStored(header, paletteBytes, index))
        return;
    const int bytes = header.BytesPerColor();
    StoreLe(palette + index * bytes, bytes, EncodeColor(color, bytes * 8, ColorKind()));
    if (index < 256)
        paletteColors[index] = GetPaletteColor(index);
}

bool ZitImage::LevelStored(int level) const
{
    return header.LevelPlace(level, pixelBytes).size > 0;
}

std::uint32_t ZitImage::GetLevelPixel(int level, int x, int y, int raw) const
{
    if (level == 0)
        return GetPixel(x, y, raw);
    const int bits = header.PixelBits();
    const ZitLevel view = Level(level);
    // A pixel outside a stored level has neither an index nor a colour.
    if (x < 0 || y < 0 || x >= view.Width() || y >= view.Height())
        return 0;
    if (header.IsPalettized()) {
        const std::uint32_t index = bits == 4 || bits == 8 ? view.Value(x, y) : 0;
        return (raw & 1) != 0 ? index : GetPaletteColor(static_cast<int>(index));
    }
    // The writer's reading of a level: a colour of the pixel's own width.
    if (!IsWholeBytePixel(bits))
        return 0;
    return DecodeColorValue(view.Value(x, y), bits, header.ColorKind());
}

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
        // A chain the caller made (SetLevelPixel) is stored as it is, and reported the same.
        if (!levelsGiven && indexed)
            GenerateIndexLevel(source, destination, search);
        else if (!levelsGiven && !header.IsPalettized())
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
    std::uint8_t headerBytes[ZitHeaderBytes];
    header.Store(headerBytes);
    bool written = WriteBlock(headerBytes, ZitHeaderBytes) == 1;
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
