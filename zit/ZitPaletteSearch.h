// The palette entry nearest a colour, as the writer picks it for each pixel of a palettized
// mipmap level: the first entry (lowest index) at the least squared distance over alpha, red,
// green and blue; 0 for an empty palette.
#pragma once

#include <cstdint>
#include <memory>

std::uint32_t ColorDistance(std::uint32_t a, std::uint32_t b);

// Every entry compared, in index order: the definition of the answer.
std::uint32_t NearestEntry(const std::uint32_t* entries, int count, std::uint32_t color);

// The same answer as NearestEntry, fast enough for every pixel of a 4096 x 4096 chain. The
// colour space is cut into cells 16 values wide in each channel; the first colour asked for in
// a cell lists the entries that can be nearest to any colour of the cell (those no farther from
// it than the least farthest distance of any entry), and every colour of that cell compares
// only those. Each colour asked for is also remembered in a small table, since a level's
// averages repeat wherever the picture is flat. Without memory for the cells it compares
// every entry.
class ZitPaletteSearch {
public:
    // At most 256 entries: the most an index of 4 or 8 bits can name.
    ZitPaletteSearch(const std::uint32_t* entries, int count);
    std::uint32_t Nearest(std::uint32_t color);

private:
    static constexpr int MaxEntries = 256;
    static constexpr int CacheBits = 12;
    static constexpr int CellCount = 1 << 16;  // 4 bits of each channel
    // Room for the candidate lists of the cells a chain visits; cells past it compare every
    // entry (a cell of a random palette lists a few dozen).
    static constexpr std::uint32_t PoolBytes = 1 << 20;

    std::uint32_t Search(std::uint32_t color);
    bool BuildCell(std::uint32_t cell);

    std::uint32_t entries[MaxEntries] = {};
    int count;
    // Per cell: where its list starts in the pool plus 1 (0: not built) and its length.
    std::unique_ptr<std::uint32_t[]> cellStart;
    std::unique_ptr<std::uint16_t[]> cellLength;
    std::unique_ptr<std::uint8_t[]> pool;
    std::uint32_t poolUsed = 0;
    bool cellsTried = false;
    // Slot by a hash of the colour; `cachedIndex` holds the answer plus 1, 0 for an empty slot.
    std::uint32_t cachedColor[1 << CacheBits] = {};
    std::uint16_t cachedIndex[1 << CacheBits] = {};
};
