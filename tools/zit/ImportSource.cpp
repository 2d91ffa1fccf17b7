/*
 * Gathers a picture's colours into a palette in the format's entry layout and holds the result
 * that ZitImage::CopyFrom reads. Build fills the object's shared state in one pass: `values` with
 * the colours themselves or with indices, `entries` and `entryCount` with the palette, and
 * `reduced` when a palette had to be built because the colours overflowed the limit.
 */
#include "tools/zit/ImportSource.h"

#include "image/ColorCodec.h"
#include "tools/zit/Quantiser.h"
#include "tools/zit/ShownValues.h"

#include <new>
#include <unordered_map>

int GatherPalette(const ColorLevel& level, const ZitFormat& format, std::uint32_t (&entries)[256], ColorLevel* indices)
{
    if (indices != nullptr && !indices->Allocate(level.width, level.height))
        return -1;
    try {
        std::unordered_map<std::uint32_t, std::uint32_t> indexOf;
        for (std::size_t i = 0; i < level.Count(); ++i) {
            // Entries are stored in the entry layout: colours it cannot tell apart are one.
            const std::uint32_t entry =
                DecodeColorValue(EncodeColorValue(level.colors[i], format.colorBits, format.colorKind),
                                 format.colorBits, format.colorKind);
            // A new colour gets the map's current size as its index, so indices run 0, 1, 2 in
            // order of first appearance: colours A, B, A give entries A, B and indices 0, 1, 0.
            const auto [found, added] = indexOf.try_emplace(entry, static_cast<std::uint32_t>(indexOf.size()));
            if (added) {
                // With a limit of 16, the 17th distinct colour returns 17 unstored, leaving later
                // pixels' indices unset.
                if (indexOf.size() > static_cast<std::size_t>(format.paletteLimit))
                    return format.paletteLimit + 1;
                entries[found->second] = entry;
            }
            if (indices != nullptr)
                indices->colors[i] = found->second;
        }
        return static_cast<int>(indexOf.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

std::string TooLargeText(const ZitFormat& format, int width, int height)
{
    return "a " + std::to_string(width) + " x " + std::to_string(height) + " " + format.name +
           " texture is too large to hold";
}

bool ImportSource::Build(ColorLevel colors, const ZitFormat& format, std::string& error)
{
    error = "out of memory";
    // A limit of 0 keeps the colours unchanged with no entries, so AsImage offers direct colour.
    if (format.paletteLimit == 0) {
        values = std::move(colors);
        return true;
    }
    entryCount = GatherPalette(colors, format, entries, &values);
    if (entryCount < 0)
        return false;
    reduced = entryCount > format.paletteLimit;
    if (!reduced)
        return true;
    const ShownValues shown(format.colorBits, format.colorKind);
    const ColorLevel* levels[] = {&colors};
    entryCount = BuildPalette(levels, 1, shown, format.paletteLimit, false, entries);
    if (entryCount == 0)
        return false;
    PaletteMatcher matcher(entries, entryCount, shown.Stores(3));
    // Every index is rewritten, since those gathered above stop where the palette overflowed.
    for (std::size_t i = 0; i < colors.Count(); ++i)
        values.colors[i] = matcher.Nearest(colors.colors[i]);
    return true;
}
