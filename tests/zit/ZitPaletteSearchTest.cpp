// The writer's fast palette search against the plain one: the same entry for every colour,
// ties (equal entries, equal distances) included, on random palettes.
#include "zit/ZitPaletteSearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::uint32_t Next(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

TEST(ZitPaletteSearch, FindsTheEntryThePlainSearchFinds)
{
    struct Case {
        const char* name;
        int count;
        std::uint32_t mask;  // which bits of the random words the entries keep
    };
    // Few distinct values per channel make many entries tie.
    const Case cases[] = {
        {"empty", 0, 0xFFFFFFFF},
        {"one entry", 1, 0xFFFFFFFF},
        {"16 RGB entries", 16, 0x00FFFFFF},
        {"256 RGB entries", 256, 0x00FFFFFF},
        {"256 ARGB entries", 256, 0xFFFFFFFF},
        {"256 entries of few values", 256, 0xC0C0C0C0},
        {"256 entries, many the same", 256, 0x00030303},
    };
    std::uint32_t state = 0x2545F491;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> entries(static_cast<std::size_t>(c.count));
        for (std::uint32_t& entry : entries)
            entry = Next(state) & c.mask;
        ZitPaletteSearch search(entries.data(), c.count);
        for (int i = 0; i < 20000; ++i) {
            // Colours near the entries' own values as well as anywhere; each asked for twice,
            // so the remembered answers are checked too.
            const std::uint32_t color = (i & 1) != 0 ? Next(state) : Next(state) & (c.mask | 0x3F3F3F3F);
            const std::uint32_t expected = NearestEntry(entries.data(), c.count, color);
            ASSERT_EQ(search.Nearest(color), expected) << std::hex << color;
            ASSERT_EQ(search.Nearest(color), expected) << std::hex << color;
        }
    }
}

}  // namespace
