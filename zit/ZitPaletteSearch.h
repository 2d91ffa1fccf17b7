// The palette entry nearest a colour, as the writer picks it for each pixel of a palettized
// mipmap level: the first entry (lowest index) at the least squared distance over alpha, red,
// green and blue; 0 for an empty palette.
#pragma once

#include <cstdint>

std::uint32_t ColorDistance(std::uint32_t a, std::uint32_t b);

// Every entry compared, in index order: the definition of the answer.
std::uint32_t NearestEntry(const std::uint32_t* entries, int count, std::uint32_t color);

// The same answer as NearestEntry, fast enough for every pixel of a 4096 x 4096 chain. The
// entries are ordered by green, and the search walks outward from the colour's green and stops
// in each direction once the green difference alone exceeds the best distance found; each
// colour asked for is remembered in a small table, since a level's averages repeat wherever
// the picture is flat.
class ZitPaletteSearch {
public:
    // At most 256 entries: the most an index of 4 or 8 bits can name.
    ZitPaletteSearch(const std::uint32_t* entries, int count);
    std::uint32_t Nearest(std::uint32_t color);

private:
    static constexpr int CacheBits = 12;
    static constexpr int MaxEntries = 256;

    struct Entry {
        int green;
        std::uint32_t color;
        std::uint32_t index;
    };

    std::uint32_t Search(std::uint32_t color) const;

    Entry sorted[MaxEntries];
    int count;
    // Slot by a hash of the colour; `cachedIndex` holds the answer plus 1, 0 for an empty slot.
    std::uint32_t cachedColor[1 << CacheBits] = {};
    std::uint16_t cachedIndex[1 << CacheBits] = {};
};
