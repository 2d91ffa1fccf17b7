#include "zit/ZitPaletteSearch.h"

#include <algorithm>
#include <new>

std::uint32_t ColorDistance(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t distance = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        distance += static_cast<std::uint32_t>(difference * difference);
    }
    return distance;
}

std::uint32_t NearestEntry(const std::uint32_t* entries, int count, std::uint32_t color)
{
    std::uint32_t nearest = 0;
    std::uint32_t best = UINT32_MAX;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t distance = ColorDistance(entries[k], color);
        if (distance < best) {
            best = distance;
            nearest = static_cast<std::uint32_t>(k);
        }
    }
    return nearest;
}

namespace {

// The cell of a colour: the top 4 bits of each channel.
std::uint32_t CellOf(std::uint32_t color)
{
    return (color >> 16 & 0xF000) | (color >> 12 & 0x0F00) | (color >> 8 & 0x00F0) | (color >> 4 & 0x000F);
}

// The least and the greatest squared distance from `color` to any colour of cell `cell`.
void DistancesToCell(std::uint32_t color, std::uint32_t cell, std::uint32_t& least, std::uint32_t& greatest)
{
    least = 0;
    greatest = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const int value = static_cast<int>((color >> (8 * channel)) & 0xFF);
        const int low = static_cast<int>((cell >> (4 * channel)) & 0xF) * 16;
        const int high = low + 15;
        const int below = value < low ? low - value : value > high ? value - high : 0;
        const int across = std::max(value - low, high - value);
        least += static_cast<std::uint32_t>(below * below);
        greatest += static_cast<std::uint32_t>(across * across);
    }
}

}  // namespace

ZitPaletteSearch::ZitPaletteSearch(const std::uint32_t* entries, int count) : count(std::clamp(count, 0, MaxEntries))
{
    std::copy(entries, entries + this->count, this->entries);
}

std::uint32_t ZitPaletteSearch::Nearest(std::uint32_t color)
{
    const std::uint32_t slot = (color * 0x9E3779B1u) >> (32 - CacheBits);
    if (cachedIndex[slot] != 0 && cachedColor[slot] == color)
        return cachedIndex[slot] - 1u;
    const std::uint32_t nearest = Search(color);
    cachedColor[slot] = color;
    cachedIndex[slot] = static_cast<std::uint16_t>(nearest + 1);
    return nearest;
}

bool ZitPaletteSearch::BuildCell(std::uint32_t cell)
{
    // The cells' memory is taken when the first cell is listed: a chain of direct colours, or
    // one that finds every colour in the table, needs none.
    if (!cellsTried) {
        cellsTried = true;
        cellStart.reset(new (std::nothrow) std::uint32_t[CellCount]());
        cellLength.reset(new (std::nothrow) std::uint16_t[CellCount]());
        pool.reset(new (std::nothrow) std::uint8_t[PoolBytes]);
    }
    if (cellStart == nullptr || cellLength == nullptr || pool == nullptr || PoolBytes - poolUsed < MaxEntries)
        return false;
    std::uint32_t least[MaxEntries];
    std::uint32_t bound = UINT32_MAX;
    for (int k = 0; k < count; ++k) {
        std::uint32_t greatest = 0;
        DistancesToCell(entries[k], cell, least[k], greatest);
        bound = std::min(bound, greatest);
    }
    const std::uint32_t start = poolUsed;
    for (int k = 0; k < count; ++k) {
        if (least[k] <= bound)
            pool[poolUsed++] = static_cast<std::uint8_t>(k);
    }
    cellStart[cell] = start + 1;
    cellLength[cell] = static_cast<std::uint16_t>(poolUsed - start);
    return true;
}

std::uint32_t ZitPaletteSearch::Search(std::uint32_t color)
{
    // A colour's nearest entry is no farther from it than any entry's farthest point of the
    // colour's cell, so it is among the listed ones; so is every entry at the same distance,
    // and the list keeps index order, so the first of them still wins.
    const std::uint32_t cell = CellOf(color);
    if (count == 0 || ((cellStart == nullptr || cellStart[cell] == 0) && !BuildCell(cell)))
        return NearestEntry(entries, count, color);
    const std::uint8_t* list = pool.get() + (cellStart[cell] - 1);
    const int length = cellLength[cell];
    std::uint32_t nearest = 0;
    std::uint32_t best = UINT32_MAX;
    for (int i = 0; i < length; ++i) {
        const std::uint32_t distance = ColorDistance(entries[list[i]], color);
        if (distance < best) {
            best = distance;
            nearest = list[i];
        }
    }
    return nearest;
}
