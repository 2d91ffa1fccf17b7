/*
 * Turns a level's full colours into the values stored: copies or nearest-entry indices, or, when
 * dithering, values picked by Diffuse. Diffuse walks the rows serpentine, asks a pick callback for
 * each pixel's stored value and the colour it shows, and spreads the difference through
 * DiffusionRows, two rows of carried error swapped after every row.
 */
#include "tools/zit/LevelMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The error carried to the pixels of this row and the next, four channels a pixel, with a
// pixel of margin at either end so that the edges need no test.
class DiffusionRows {
public:
    bool Allocate(int width)
    {
        // Width plus two pixels of four floats: width 3 gives 20, and Current(-1) and Current(3)
        // fall in the margins.
        const std::size_t count = (static_cast<std::size_t>(width) + 2) * 4;
        current.reset(new (std::nothrow) float[count]);
        next.reset(new (std::nothrow) float[count]);
        if (current == nullptr || next == nullptr)
            return false;
        // Zeroed so the first row starts with no carried error.
        std::fill(current.get(), current.get() + count, 0.0f);
        std::fill(next.get(), next.get() + count, 0.0f);
        length = count;
        return true;
    }
    float* Current(int x) { return current.get() + (static_cast<std::size_t>(x) + 1) * 4; }
    float* Next(int x) { return next.get() + (static_cast<std::size_t>(x) + 1) * 4; }
    void Advance()
    {
        // The swap makes the row below current; the old row is then cleared to gather the next
        // one's error, so clearing before the swap would lose it.
        std::swap(current, next);
        std::fill(next.get(), next.get() + length, 0.0f);
    }

private:
    std::unique_ptr<float[]> current;
    std::unique_ptr<float[]> next;
    std::size_t length = 0;
};

// `pick` takes the colour wanted at a pixel and gives the value to store and the colour that
// value shows; the difference goes on: 7/16 ahead, 3/16, 5/16 and 1/16 to the row below. Rows
// run left and right by turns, so the error does not drift to one side.
template <class Pick>
bool Diffuse(const ColorLevel& level, const ShownValues& shown, Dithering dithering, Pick pick, ColorLevel& values)
{
    bool diffused[4];
    for (int c = 0; c < 4; ++c)
        diffused[c] = shown.Stores(c) && (c != 3 || dithering == Dithering::ColourAndAlpha);
    DiffusionRows rows;
    if (!values.Allocate(level.width, level.height) || !rows.Allocate(level.width))
        return false;
    for (int y = 0; y < level.height; ++y) {
        const bool leftward = y % 2 != 0;
        // On odd rows the pass runs right to left, so `step` points ahead and `x - step` behind.
        const int step = leftward ? -1 : 1;
        for (int i = 0; i < level.width; ++i) {
            const int x = leftward ? level.width - 1 - i : i;
            const std::uint32_t source = level.At(x, y);
            float wanted[4];
            std::uint32_t wantedColor = 0;
            for (int c = 0; c < 4; ++c) {
                const float carried = diffused[c] ? rows.Current(x)[c] : 0.0f;
                // Clamping keeps piled-up error in 0..255: 250 with 10 carried becomes 255, and
                // the error then measures from 255.
                wanted[c] = std::clamp(static_cast<float>(Channel(source, c)) + carried, 0.0f, 255.0f);
                wantedColor |= static_cast<std::uint32_t>(std::lround(wanted[c])) << ChannelShift(c);
            }
            std::uint32_t showing = 0;
            values.At(x, y) = pick(wantedColor, showing);
            for (int c = 0; c < 4; ++c) {
                if (!diffused[c])
                    continue;
                // The error is taken from the unrounded wanted value: 100.4 showing 96 gives 4.4,
                // 1.925 of it to the next pixel. Shares falling past the row's ends land in the
                // margins, which are never read.
                const float error = wanted[c] - static_cast<float>(Channel(showing, c));
                rows.Current(x + step)[c] += error * (7.0f / 16);
                rows.Next(x - step)[c] += error * (3.0f / 16);
                rows.Next(x)[c] += error * (5.0f / 16);
                rows.Next(x + step)[c] += error * (1.0f / 16);
            }
        }
        rows.Advance();
    }
    return true;
}

}  // namespace

bool NarrowLevel(const ColorLevel& level, const ShownValues& shown, Dithering dithering, ColorLevel& values)
{
    // Without dithering, or when the layout shows every value exactly, the colours are copied as
    // they are.
    if (dithering != Dithering::None && !shown.Exact()) {
        return Diffuse(
            level, shown, dithering,
            [&shown](std::uint32_t wanted, std::uint32_t& showing) {
                showing = shown.NearestColor(wanted);
                return showing;
            },
            values);
    }
    if (!values.Allocate(level.width, level.height))
        return false;
    std::memcpy(values.colors.get(), level.colors.get(), level.Count() * sizeof(std::uint32_t));
    return true;
}

bool MapLevelToPalette(const ColorLevel& level, const ShownValues& shown, const std::uint32_t* entries,
                       PaletteMatcher& matcher, Dithering dithering, ColorLevel& indices)
{
    // A palette is dithered whenever asked, with no exactness test as for direct colour.
    if (dithering != Dithering::None) {
        return Diffuse(
            level, shown, dithering,
            [&](std::uint32_t wanted, std::uint32_t& showing) {
                const std::uint32_t index = matcher.Nearest(wanted);
                // The error is measured against the entry's own colour, not its palette-space
                // point.
                showing = entries[index];
                return index;
            },
            indices);
    }
    if (!indices.Allocate(level.width, level.height))
        return false;
    // Undithered, each pixel is matched alone.
    for (std::size_t i = 0; i < level.Count(); ++i)
        indices.colors[i] = matcher.Nearest(level.colors[i]);
    return true;
}
