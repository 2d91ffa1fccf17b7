// The scaled copy between two images: which source pixel each destination pixel samples, the
// palette rules, and the refusal of rectangles that reach outside an image.
#include "TestImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A rectangle of a picture; a negative width or height stands for the whole picture, which the
// cases accept only from origin (0, 0).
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
    // Source row sampled by each destination row of the rectangle; with columns, its length gives
    // the rectangle's real size.
    std::vector<int> rows;
};

TEST(CopyFromTest, SamplesTheSourcePixelAtOrBeforeEachScaledPosition)
{
    // Each expected column is source x plus j × source width / destination width, rounded down:
    // shrinking 7 to 3, j = 2 gives 14 / 3, column 4; stretching 4 to 8, j = 5 gives 20 / 8,
    // column 2. Rows follow the same rule: 2 rows from source row 1 spread over 5 give 1, 1, 1, 2,
    // 2.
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
        TestImage destination(c.destinationWidth, c.destinationHeight);
        // Each source pixel holds the Coordinate of its own position, so a destination value names
        // the source pixel it sampled.
        const TestImage source(c.sourceWidth, c.sourceHeight, 0, withCoordinates);
        ASSERT_EQ(destination.CopyFrom(c.destination.x, c.destination.y, c.destination.width, c.destination.height,
                                       source, c.source.x, c.source.y, c.source.width, c.source.height),
                  1);
        const int left = c.destination.x;
        const int top = c.destination.y;
        for (int y = 0; y < c.destinationHeight; ++y) {
            for (int x = 0; x < c.destinationWidth; ++x) {
                const int i = y - top;
                const int j = x - left;
                // Judged by the lengths of columns and rows, not by the rectangle, so the case of
                // negative sizes still covers its whole 4 x 2 picture.
                const bool inside =
                    i >= 0 && j >= 0 && i < static_cast<int>(c.rows.size()) && j < static_cast<int>(c.columns.size());
                // Pixels outside the rectangle must keep untouched, so a copy that spills past its
                // rectangle fails here.
                const std::uint32_t expected = inside ? TestImage::Coordinate(c.columns[j], c.rows[i]) : untouched;
                EXPECT_EQ(destination.At(x, y), expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(CopyFromTest, StepsThroughLargeSizesWithoutOverflow)
{
    // 50000 x 50000 passes 2^31: running sums of 32 bits would wrap and sample wrong columns.
    constexpr int width = 50000;
    TestImage destination(width, 1);
    const TestImage source(width, 1, 0, withCoordinates);
    ASSERT_EQ(destination.CopyFrom(0, 0, -1, -1, source, 0, 0, -1, -1), 1);
    // Equal sizes map column j to column j, so a wrapped step shows as a value that differs from
    // the source's.
    EXPECT_EQ(destination.values, source.values);
}

TEST(CopyFromTest, EmptyDestinationCopiesNoPixel)
{
    TestImage destination(2, 2, 4);
    const TestImage source(2, 2, 4, withCoordinates);
    // A destination width of 0 is accepted rather than refused, yet it writes no pixel.
    ASSERT_EQ(destination.CopyFrom(0, 0, 0, 2, source, 0, 0, -1, -1), 1);
    EXPECT_TRUE(destination.writtenRaw.empty());
    // The palette of a palettized destination is copied all the same.
    EXPECT_EQ(destination.palette, source.palette);
}

TEST(CopyFromTest, PalettizedDestinationTakesIndicesAndPalette)
{
    TestImage destination(4, 4, 16);
    TestImage source(4, 4, 16, withCoordinates);
    // Masked below 16 so every value is a valid index of the 16-entry palette.
    for (std::uint32_t& value : source.values)
        value &= 0x0F;
    ASSERT_EQ(destination.CopyFrom(0, 0, -1, -1, source, 0, 0, -1, -1), 1);
    EXPECT_EQ(destination.values, source.values);
    EXPECT_EQ(destination.palette, source.palette);
    // One entry for each of the 16 pixels, each 1: indices pass raw between palettized pictures,
    // unlike a direct destination's writes, recorded 0.
    EXPECT_EQ(source.readRaw, std::vector<int>(16, 1));
    EXPECT_EQ(destination.writtenRaw, std::vector<int>(16, 1));
}

TEST(CopyFromTest, DirectDestinationTakesTheSourcesPaletteColours)
{
    TestImage destination(2, 1);
    TestImage source(2, 1, 4);
    source.values = {3, 1};
    // Entry 3 carries alpha 0x80, which the direct destination keeps rather than making it opaque.
    source.palette = {0xFF000000, 0xFF112233, 0xFF445566, 0x80778899};
    ASSERT_EQ(destination.CopyFrom(0, 0, -1, -1, source, 0, 0, -1, -1), 1);
    EXPECT_EQ(destination.values, (std::vector<std::uint32_t>{0x80778899, 0xFF112233}));
    // Both writes are recorded 0, as colours rather than raw indices.
    EXPECT_EQ(destination.writtenRaw, (std::vector<int>{0, 0}));
}

// Palette entry counts, 0 meaning direct colour, as passed to TestImage's third argument.
struct RefusalCase {
    const char* name;
    int destinationPalette;
    Rectangle destination;
    int sourcePalette;
    Rectangle source;
};

// A 16-entry destination refuses both a 256-entry and a direct source. A source of width 0 is
// sampled at its origin elsewhere, yet an origin of 4 on a 4-wide picture is refused, so the
// origin itself must lie inside.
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
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage destination(4, 4, c.destinationPalette);
        const TestImage source(4, 4, c.sourcePalette, withCoordinates);
        EXPECT_EQ(destination.CopyFrom(c.destination.x, c.destination.y, c.destination.width, c.destination.height,
                                       source, c.source.x, c.source.y, c.source.width, c.source.height),
                  0);
        // A refusal comes before any pixel is written.
        EXPECT_TRUE(destination.writtenRaw.empty());
        // The palette is not copied either: it still holds destinationPalette entries of
        // untouched, which is none for a direct destination.
        EXPECT_EQ(destination.palette,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(c.destinationPalette), untouched));
    }
}

}  // namespace
