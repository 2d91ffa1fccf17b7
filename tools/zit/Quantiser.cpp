#include "tools/zit/Quantiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Colours of the histogram that fell into one cell: their count and the sums of their values
// and of their squares, channel by channel (0 red, 1 green, 2 blue, 3 alpha, in palette space).
struct Cell {
    double weight = 0;
    double sum[4] = {};
    double squares[4] = {};

    void Add(const Cell& other)
    {
        weight += other.weight;
        for (int c = 0; c < 4; ++c) {
            sum[c] += other.sum[c];
            squares[c] += other.squares[c];
        }
    }
    double Mean(int channel) const { return sum[channel] / weight; }
    double Spread(int channel) const { return squares[channel] - sum[channel] * sum[channel] / weight; }
    double Error() const { return weight > 0 ? Spread(0) + Spread(1) + Spread(2) + Spread(3) : 0; }
};

Cell Difference(const Cell& whole, const Cell& part)
{
    Cell rest = whole;
    rest.weight -= part.weight;
    for (int c = 0; c < 4; ++c) {
        rest.sum[c] -= part.sum[c];
        rest.squares[c] -= part.squares[c];
    }
    return rest;
}

// The histogram cells of the levels' colours, each colour's low `dropBits` bits of every
// channel ignored in choosing its cell (its sums keep them). False when more than `cellLimit`
// cells would be needed.
bool GatherCells(const ColorLevel* const* levels, int levelCount, bool withAlpha, int dropBits, std::size_t cellLimit,
                 std::vector<Cell>& cells)
{
    const std::uint32_t keep = (0xFFu << dropBits) & 0xFFu;
    const std::uint32_t mask = keep * 0x01010101u;
    std::unordered_map<std::uint32_t, std::uint32_t> cellOf;
    cells.clear();
    for (int l = 0; l < levelCount; ++l) {
        const ColorLevel& level = *levels[l];
        for (std::size_t i = 0; i < level.Count(); ++i) {
            const std::uint32_t point = PaletteSpaceColor(level.colors[i], withAlpha);
            const auto [found, added] = cellOf.try_emplace(point & mask, static_cast<std::uint32_t>(cells.size()));
            if (added) {
                if (cells.size() == cellLimit)
                    return false;
                cells.emplace_back();
            }
            Cell& cell = cells[found->second];
            cell.weight += 1;
            for (int c = 0; c < 4; ++c) {
                const double value = Channel(point, c);
                cell.sum[c] += value;
                cell.squares[c] += value * value;
            }
        }
    }
    return true;
}

struct Box {
    std::size_t begin = 0;
    std::size_t end = 0;
    Cell total;
};

Box MakeBox(const std::vector<Cell>& cells, std::size_t begin, std::size_t end)
{
    Box box{begin, end, {}};
    for (std::size_t i = begin; i < end; ++i)
        box.total.Add(cells[i]);
    return box;
}

// Cuts `box` in two along the channel it spreads most in, where the two halves' squared errors
// add up to the least. The cells of the box are reordered.
void SplitBox(std::vector<Cell>& cells, const Box& box, Box& low, Box& high)
{
    int axis = 0;
    for (int c = 1; c < 4; ++c) {
        if (box.total.Spread(c) > box.total.Spread(axis))
            axis = c;
    }
    std::sort(cells.begin() + static_cast<std::ptrdiff_t>(box.begin),
              cells.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Cell& a, const Cell& b) { return a.Mean(axis) < b.Mean(axis); });
    Cell below;
    double bestError = -1;
    std::size_t cut = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        below.Add(cells[i]);
        const double error = below.Error() + Difference(box.total, below).Error();
        if (bestError < 0 || error < bestError) {
            bestError = error;
            cut = i + 1;
        }
    }
    low = MakeBox(cells, box.begin, cut);
    high = MakeBox(cells, cut, box.end);
}

// Boxes until there are `limit` of them or none can be cut (each holds one cell or one colour).
std::vector<Box> CutBoxes(std::vector<Cell>& cells, int limit)
{
    std::vector<Box> boxes = {MakeBox(cells, 0, cells.size())};
    while (static_cast<int>(boxes.size()) < limit) {
        std::size_t worst = boxes.size();
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin > 1 && boxes[b].total.Error() > 0 &&
                (worst == boxes.size() || boxes[b].total.Error() > boxes[worst].total.Error()))
                worst = b;
        }
        if (worst == boxes.size())
            break;
        Box low;
        Box high;
        SplitBox(cells, boxes[worst], low, high);
        boxes[worst] = low;
        boxes.push_back(high);
    }
    return boxes;
}

std::uint32_t RoundedPoint(const double (&point)[4])
{
    std::uint32_t packed = 0;
    for (int c = 0; c < 4; ++c) {
        const long value = std::lround(std::clamp(point[c], 0.0, 255.0));
        packed |= static_cast<std::uint32_t>(value) << ChannelShift(c);
    }
    return packed;
}

using Centroids = std::vector<std::array<double, 4>>;

std::uint32_t MeanPoint(const Cell& cell)
{
    const double mean[4] = {cell.Mean(0), cell.Mean(1), cell.Mean(2), cell.Mean(3)};
    return RoundedPoint(mean);
}

// The centroids rounded to points of palette space, searched as a palette is.
ZitPaletteSearch CentroidSearch(const Centroids& centroids)
{
    std::uint32_t points[256];
    const int count = static_cast<int>(centroids.size());
    for (int k = 0; k < count; ++k) {
        const double point[4] = {centroids[k][0], centroids[k][1], centroids[k][2], centroids[k][3]};
        points[k] = RoundedPoint(point);
    }
    return ZitPaletteSearch(points, count);
}

// Lloyd's passes: each cell goes to its nearest centroid, each centroid moves to the mean of its
// cells. Stops once no centroid moves by half a value.
void RefineCentroids(const std::vector<Cell>& cells, Centroids& centroids, int passes)
{
    const int count = static_cast<int>(centroids.size());
    for (int pass = 0; pass < passes; ++pass) {
        ZitPaletteSearch search = CentroidSearch(centroids);
        std::vector<Cell> members(static_cast<std::size_t>(count));
        for (const Cell& cell : cells)
            members[search.Nearest(MeanPoint(cell))].Add(cell);
        double moved = 0;
        for (int k = 0; k < count; ++k) {
            if (members[k].weight == 0)
                continue;
            for (int c = 0; c < 4; ++c) {
                const double mean = members[k].Mean(c);
                moved = std::max(moved, std::abs(mean - centroids[k][c]));
                centroids[k][c] = mean;
            }
        }
        if (moved < 0.5)
            break;
    }
}

// Moves the centroid lowest in each channel to the lowest value of that channel among the cells
// nearest it, and the highest to the highest.
void SpanCentroids(const std::vector<Cell>& cells, Centroids& centroids)
{
    const int count = static_cast<int>(centroids.size());
    ZitPaletteSearch search = CentroidSearch(centroids);
    Centroids lowest(centroids.size(), {255, 255, 255, 255});
    Centroids highest(centroids.size(), {0, 0, 0, 0});
    for (const Cell& cell : cells) {
        const double mean[4] = {cell.Mean(0), cell.Mean(1), cell.Mean(2), cell.Mean(3)};
        const std::uint32_t k = search.Nearest(MeanPoint(cell));
        for (int c = 0; c < 4; ++c) {
            lowest[k][c] = std::min(lowest[k][c], mean[c]);
            highest[k][c] = std::max(highest[k][c], mean[c]);
        }
    }
    for (int c = 0; c < 4; ++c) {
        int low = 0;
        int high = 0;
        for (int k = 1; k < count; ++k) {
            low = centroids[k][c] < centroids[low][c] ? k : low;
            high = centroids[k][c] > centroids[high][c] ? k : high;
        }
        if (low != high) {
            centroids[low][c] = std::min(centroids[low][c], lowest[low][c]);
            centroids[high][c] = std::max(centroids[high][c], highest[high][c]);
        }
    }
}

// A centroid of palette space as an entry: colour taken back out of the premultiplication, each
// channel the nearest value the layout shows.
std::uint32_t EntryOf(const std::array<double, 4>& centroid, const ShownValues& shown, bool withAlpha)
{
    double straight[4] = {centroid[0], centroid[1], centroid[2], withAlpha ? centroid[3] : 0.0};
    if (withAlpha) {
        const double alpha = std::clamp(centroid[3], 0.0, 255.0);
        for (int c = 0; c < 3; ++c)
            straight[c] = alpha > 0 ? centroid[c] * 255.0 / alpha : 0.0;
    }
    return shown.NearestColor(RoundedPoint(straight));
}

constexpr int RefinementPasses = 12;

}  // namespace

std::uint32_t PaletteSpaceColor(std::uint32_t color, bool withAlpha)
{
    if (!withAlpha)
        return color & 0x00FFFFFF;
    const std::uint32_t alpha = color >> 24;
    std::uint32_t point = alpha << 24;
    for (int c = 0; c < 3; ++c)
        point |= ((static_cast<std::uint32_t>(Channel(color, c)) * alpha + 127) / 255) << ChannelShift(c);
    return point;
}

int BuildPalette(const ColorLevel* const* levels, int levelCount, const ShownValues& shown, int limit, bool spanning,
                 std::uint32_t (&entries)[256])
{
    const bool withAlpha = shown.Stores(3);
    try {
        // Exact colours while they are few; coarser cells bound the histogram of a noisy
        // picture (at 5 bits a channel, 2^20 cells at most).
        std::vector<Cell> cells;
        if (!GatherCells(levels, levelCount, withAlpha, 0, std::size_t{1} << 16, cells) &&
            !GatherCells(levels, levelCount, withAlpha, 2, std::size_t{1} << 18, cells))
            GatherCells(levels, levelCount, withAlpha, 3, std::size_t{1} << 20, cells);
        if (cells.empty())
            return 0;
        const std::vector<Box> boxes = CutBoxes(cells, std::min(limit, 256));
        Centroids centroids;
        for (const Box& box : boxes)
            centroids.push_back({box.total.Mean(0), box.total.Mean(1), box.total.Mean(2), box.total.Mean(3)});
        RefineCentroids(cells, centroids, RefinementPasses);
        if (spanning)
            SpanCentroids(cells, centroids);
        for (std::size_t k = 0; k < centroids.size(); ++k)
            entries[k] = EntryOf(centroids[k], shown, withAlpha);
        return static_cast<int>(centroids.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace {

std::array<std::uint32_t, 256> SpaceEntries(const std::uint32_t* entries, int count, bool withAlpha)
{
    std::array<std::uint32_t, 256> points{};
    for (int k = 0; k < count && k < 256; ++k)
        points[k] = PaletteSpaceColor(entries[k], withAlpha);
    return points;
}

}  // namespace

PaletteMatcher::PaletteMatcher(const std::uint32_t* entries, int count, bool withAlpha)
    : withAlpha(withAlpha), search(SpaceEntries(entries, count, withAlpha).data(), std::min(count, 256))
{
}
