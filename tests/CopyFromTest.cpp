// The scaled copy between two images: which source pixel each destination pixel samples, the
// palette rules, and the refusal of rectangles that reach outside an image.
#include "image/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Every pixel and palette entry of a GridImage starts at this value, so a value still equal to it
// shows the copy never wrote there.
constexpr std::uint32_t untouched = 0xDEADBEEF;
constexpr bool withCoordinates = true;

// A picture whose every access is checked: a read or write outside it fails the test. It
// records the raw flags the copy passes.
class GridImage final : public Image {
public:
    // With `coordinates`, each pixel holds its own coordinates, (y << 16) | x, so that a copy
    // shows what it sampled, and the palette entries differ from each other.
    GridImage(int width, int height, int paletteCount = 0, bool coordinates = false)
        : values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), untouched),
          palette(static_cast<std::size_t>(paletteCount), untouched)
    {
        this->width = width;
        this->height = height;
        this->paletteCount = paletteCount;
        colorBits = 32;
        colorKind = 8;
        // Eight bits a pixel only when a palette is given; a paletteCount of 0 makes a direct
        // 32-bit picture.
        pixelBits = paletteCount != 0 ? 8 : 32;
        if (!coordinates)
            return;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                values[Index(x, y)] = Coordinate(x, y);
        }
        // Each entry has a top byte of 0xFF, so a copied palette differs from one still holding
        // untouched.
        for (int k = 0; k < paletteCount; ++k)
            palette[static_cast<std::size_t>(k)] = 0xFF000000u | static_cast<std::uint32_t>(k * 0x010203);
    }
    static std::uint32_t Coordinate(int x, int y) { return static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x); }

    int Create(int, int, int, int, int, int, int, int) override { return 0; }
    int Load(const char*) override { return 0; }
    int Save(const char*) override { return 0; }
    void Release() override {}

    // Logs the raw flag of every read, even one outside the picture. For a palettized picture with
    // bit 0 of raw clear, the low byte of the stored value is looked up in the palette; with bit 0
    // set, the stored index comes back as it is.
    std::uint32_t GetPixel(int x, int y, int raw) const override
    {
        readRaw.push_back(raw);
        if (!Inside(x, y))
            return 0;
        const std::uint32_t value = values[Index(x, y)];
        return paletteCount != 0 && (raw & 1) == 0 ? GetPaletteColor(static_cast<int>(value & 0xFF)) : value;
    }
    // A write outside the picture is still logged in writtenRaw but changes no value.
    void SetPixel(int x, int y, std::uint32_t value, int raw) override
    {
        writtenRaw.push_back(raw);
        if (Inside(x, y))
            values[Index(x, y)] = value;
    }
    std::uint32_t GetPaletteColor(int index) const override
    {
        if (index < 0 || index >= paletteCount) {
            ADD_FAILURE() << "palette entry " << index << " read outside the palette";
            return 0;
        }
        return palette[static_cast<std::size_t>(index)];
    }
    void SetPaletteColor(int index, std::uint32_t color) override
    {
        if (index < 0 || index >= paletteCount) {
            ADD_FAILURE() << "palette entry " << index << " written outside the palette";
            return;
        }
        palette[static_cast<std::size_t>(index)] = color;
    }

    std::uint32_t At(int x, int y) const { return values[Index(x, y)]; }

    std::vector<std::uint32_t> values;
    std::vector<std::uint32_t> palette;
    // This is mutable because GetPixel is const and must still log the reads made through a const
    // source.
    mutable std::vector<int> readRaw;
    std::vector<int> writtenRaw;

private:
    bool Inside(int x, int y) const
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            return true;
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") accessed outside a " << width << " x " << height
                      << " picture";
        return false;
    }
    // The index is row-major and computed in size_t, so a product beyond int's range still indexes
    // correctly.
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

struct Rectangle {
    int x, y, width, height;
};

struct SamplingCase {
    const char* name;
    int destinationWidth, destinationHeight;
    Rectangle destination;
    int sourceWidth, sourceHeight;
    Rectangle source;
    std::vector<int> columns;  // source column sampled by each destination column of the rectangle
    std::vector<int> rows;
};

TEST(CopyFromTest, SamplesTheSourcePixelAtOrBeforeEachScaledPosition)
{
    // Each expected column is the source origin plus floor(j × source width / destination width).
    // Shrinking 7 to 3 gives 0, then 7/3 → 2, then 14/3 → 4. In the third case the rows are 1 +
    // floor(i × 2 / 5) for i = 0 to 4, which gives 1, 1, 1, 2, 2. A size of -1 stands for the
    // whole picture, and a source width of 0 repeats its origin column.
    const SamplingCase cases[] = {
        {"shrink 7 columns to 3", 3, 1, {0, 0, 3, 1}, 7, 1, {0, 0, 7, 1}, {0, 2, 4}, {0}},
        {"stretch 4 columns to 8", 8, 1, {0, 0, 8, 1}, 4, 1, {0, 0, 4, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, {0}},
        {"rectangles inside both pictures", 6, 8, {1, 2, 3, 5}, 4, 4, {0, 1, 3, 2}, {0, 1, 2}, {1, 1, 1, 2, 2}},
        {"negative sizes mean whole pictures", 4, 2, {0, 0, -1, -1}, 2, 1, {0, 0, -1, -1}, {0, 0, 1, 1}, {0, 0}},
        {"source width 0 samples its origin", 3, 1, {0, 0, 3, 1}, 4, 1, {2, 0, 0, 1}, {2, 2, 2}, {0}},
        {"equal sizes copy one to one", 3, 2, {0, 0, 3, 2}, 5, 3, {2, 1, 3, 2}, {2, 3, 4}, {1, 2}},
    };
    for (const SamplingCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridImage destination(c.destinationWidth, c.destinationHeight);
        const GridImage source(c.sourceWidth, c.sourceHeight, 0, withCoordinates);
        ASSERT_EQ(destination.CopyFrom(c.destination.x, c.destination.y, c.destination.width, c.destination.height,
                                       source, c.source.x, c.source.y, c.source.width, c.source.height),
                  1);
        const int left = c.destination.x;
        const int top = c.destination.y;
        // Every destination pixel is checked. Outside the rectangle a pixel must still hold
        // untouched; inside, the coordinates stored in the pixel show which column and row were
        // sampled.
        for (int y = 0; y < c.destinationHeight; ++y) {
            for (int x = 0; x < c.destinationWidth; ++x) {
                const int i = y - top;
                const int j = x - left;
                const bool inside = i >= 0 && j >= 0 && i < static_cast<int>(c.rows.size()) &&
                                    j < static_cast<int>(c.columns.size());
                const std::uint32_t expected = inside ? GridImage::Coordinate(c.columns[j], c.rows[i]) : untouched;
                EXPECT_EQ(destination.At(x, y), expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(CopyFromTest, StepsThroughLargeSizesWithoutOverflow)
{
    // 50000 x 50000 passes 2^31: running sums of 32 bits would wrap and sample wrong columns.
    constexpr int width = 50000;
    GridImage destination(width, 1);
    const GridImage source(width, 1, 0, withCoordinates);
    // Sizes of -1 copy the whole row one to one, so each column must sample itself. A running sum
    // of 50000 per column passes 2^31 from column 42950 onwards.
    ASSERT_EQ(destination.CopyFrom(0, 0, -1, -1, source, 0, 0, -1, -1), 1);
    EXPECT_EQ(destination.values, source.values);
}

TEST(CopyFromTest, EmptyDestinationCopiesNoPixel)
{
    GridImage destination(2, 2, 4);
    const GridImage source(2, 2, 4, withCoordinates);
    // With a destination width of 0 the call still returns 1, but no SetPixel may be made.
    ASSERT_EQ(destination.CopyFrom(0, 0, 0, 2, source, 0, 0, -1, -1), 1);
    EXPECT_TRUE(destination.writtenRaw.empty());
    // The palette of a palettized destination is copied all the same.
    EXPECT_EQ(destination.palette, source.palette);
}

TEST(CopyFromTest, PalettizedDestinationTakesIndicesAndPalette)
{
    GridImage destination(4, 4, 16);
    GridImage source(4, 4, 16, withCoordinates);
    // Keeping each value's low four bits makes it a valid index into the 16-entry palette.
    for (std::uint32_t& value : source.values)
        value &= 0x0F;
    ASSERT_EQ(destination.CopyFrom(0, 0, -1, -1, source, 0, 0, -1, -1), 1);
    EXPECT_EQ(destination.values, source.values);
    EXPECT_EQ(destination.palette, source.palette);
    // There is one read and one write for each of the 16 pixels, all with raw flag 1, so indices
    // travel unconverted instead of passing through the palette.
    EXPECT_EQ(source.readRaw, std::vector<int>(16, 1));
    EXPECT_EQ(destination.writtenRaw, std::vector<int>(16, 1));
}

TEST(CopyFromTest, DirectDestinationTakesTheSourcesPaletteColours)
{
    GridImage destination(2, 1);
    GridImage source(2, 1, 4);
    // Indices 3 and 1 must come out as palette entries 3 and 1, top byte included, written with
    // raw flag 0 as direct colours.
    source.values = {3, 1};
    source.palette = {0xFF000000, 0xFF112233, 0xFF445566, 0x80778899};
    ASSERT_EQ(destination.CopyFrom(0, 0, -1, -1, source, 0, 0, -1, -1), 1);
    EXPECT_EQ(destination.values, (std::vector<std::uint32_t>{0x80778899, 0xFF112233}));
    EXPECT_EQ(destination.writtenRaw, (std::vector<int>{0, 0}));
}

struct RefusalCase {
    const char* name;
    int destinationPalette;
    Rectangle destination;
    int sourcePalette;
    Rectangle source;
};

TEST(CopyFromTest, RefusesAndChangesNothing)
{
    // Both pictures are 4 x 4. A rectangle reaching outside its picture is refused rather than
    // clipped: clipping would quietly change the scale the caller asked for.
    const RefusalCase cases[] = {
        {"16-entry destination, 256-entry source", 16, {0, 0, -1, -1}, 256, {0, 0, -1, -1}},
        {"16-entry destination, direct source", 16, {0, 0, -1, -1}, 0, {0, 0, -1, -1}},
        {"destination past the right edge", 0, {2, 0, 3, 1}, 0, {0, 0, 1, 1}},
        {"destination past the bottom edge", 0, {0, 3, 1, 2}, 0, {0, 0, 1, 1}},
        {"negative destination origin", 0, {-1, 0, 2, 2}, 0, {0, 0, 2, 2}},
        {"whole destination from a non-zero origin", 0, {1, 1, -1, -1}, 0, {0, 0, 2, 2}},
        {"source past the right edge", 0, {0, 0, 2, 2}, 0, {3, 0, 2, 2}},
        {"negative source origin", 0, {0, 0, 2, 2}, 0, {0, -1, 2, 2}},
        {"source width 0 at the right edge", 0, {0, 0, 2, 2}, 0, {4, 0, 0, 2}},
    };
    // Only the first two cases test palettes: a 16-entry destination cannot take a 256-entry or a
    // direct source. A size of -1 at origin (1, 1) reaches one past each edge. An x origin of 4
    // lies outside a 4-wide picture even with width 0.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridImage destination(4, 4, c.destinationPalette);
        const GridImage source(4, 4, c.sourcePalette, withCoordinates);
        EXPECT_EQ(destination.CopyFrom(c.destination.x, c.destination.y, c.destination.width, c.destination.height,
                                       source, c.source.x, c.source.y, c.source.width, c.source.height),
                  0);
        EXPECT_TRUE(destination.writtenRaw.empty());
        // The palette still holding untouched shows the refusal comes before the palette copy that
        // even an empty destination receives.
        EXPECT_EQ(destination.palette, std::vector<std::uint32_t>(static_cast<std::size_t>(c.destinationPalette), untouched));
    }
}

}  // namespace
