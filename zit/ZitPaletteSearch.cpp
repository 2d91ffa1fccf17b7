#include "zit/ZitPaletteSearch.h"

#include <algorithm>

namespace {

int Green(std::uint32_t color)
{
    return static_cast<int>((color >> 8) & 0xFF);
}

}  // namespace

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

ZitPaletteSearch::ZitPaletteSearch(const std::uint32_t* entries, int count)
    : sorted(), count(std::clamp(count, 0, MaxEntries))
{
    for (int k = 0; k < this->count; ++k)
        sorted[k] = Entry{Green(entries[k]), entries[k], static_cast<std::uint32_t>(k)};
    std::sort(sorted, sorted + this->count, [](const Entry& a, const Entry& b) {
        return a.green != b.green ? a.green < b.green : a.index < b.index;
    });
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

std::uint32_t ZitPaletteSearch::Search(std::uint32_t color) const
{
    std::uint32_t nearest = 0;
    std::uint32_t best = UINT32_MAX;
    const int green = Green(color);
    // An entry at the best distance but of a lower index wins, as in NearestEntry; a direction
    // is given up only once its green difference squared exceeds the best distance, so every
    // entry that could tie is still seen.
    const auto consider = [&](const Entry& entry) {
        const std::uint32_t distance = ColorDistance(entry.color, color);
        if (distance < best || (distance == best && entry.index < nearest)) {
            best = distance;
            nearest = entry.index;
        }
    };
    const Entry* begin = sorted;
    const Entry* end = sorted + count;
    const Entry* start =
        std::lower_bound(begin, end, green, [](const Entry& entry, int value) { return entry.green < value; });
    const Entry* up = start;
    const Entry* down = start;
    bool upOpen = up != end;
    bool downOpen = down != begin;
    while (upOpen || downOpen) {
        if (upOpen) {
            const auto difference = static_cast<std::uint32_t>(up->green - green);
            if (difference * difference > best) {
                upOpen = false;
            } else {
                consider(*up);
                upOpen = ++up != end;
            }
        }
        if (downOpen) {
            const auto difference = static_cast<std::uint32_t>(green - (down - 1)->green);
            if (difference * difference > best) {
                downOpen = false;
            } else {
                consider(*--down);
                downOpen = down != begin;
            }
        }
    }
    return nearest;
}
