#include "spi/Frame.h"
#include "TestFiles.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const PluginStrings strings = {"00IN", "TEST.spi test plug-in", "*.ZIT", "*.ZIT format(test)"};

TEST(CopyPluginInfo, BoundedCopies)
{
    struct Case {
        int index;
        int length;
        const char* expected;
    };
    const Case cases[] = {{0, 256, "00IN"}, {0, 4, "00I"}, {2, 5, "*.ZI"}, {0, 1, ""}, {3, 256, "*.ZIT format(test)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " length " << c.length);
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(CopyPluginInfo(strings, c.index, buffer, c.length), static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(buffer, c.expected);
        // The rest of the given length is zero; nothing past it is touched.
        for (int i = static_cast<int>(std::strlen(c.expected)); i < c.length; ++i)
            ASSERT_EQ(buffer[i], '\0') << i;
        if (c.length < 256) {
            EXPECT_EQ(buffer[c.length], 'x');
        }
    }
}

TEST(CopyPluginInfo, LeavesTheBufferAloneWhenItCannotAnswer)
{
    for (const auto& [index, length] : {std::pair{4, 256}, {-1, 256}, {0, 0}, {0, -5}}) {
        char buffer[8] = "zzzzzzz";
        EXPECT_EQ(CopyPluginInfo(strings, index, buffer, length), 0);
        EXPECT_STREQ(buffer, "zzzzzzz");
    }
}

std::vector<std::pair<int, int>> progressCalls;
int stopAfter = -1;

int WINAPI RecordProgress(int row, int lastRow, std::intptr_t hostValue)
{
    EXPECT_EQ(hostValue, 77);
    progressCalls.emplace_back(row, lastRow);
    return static_cast<int>(progressCalls.size()) == stopAfter ? 1 : 0;
}

// A picture of `width` x `height` whose rows come from `view`, a view of the plug-ins'
// images' kind (Row(y), its InBounds(), GetInBoundsPixel(x) and GetPixel(x)), written as those
// images write theirs.
template <class View>
class ViewedImage final : public Image {
public:
    ViewedImage(int width, int height, View view) : view(view)
    {
        this->width = width;
        this->height = height;
    }
    int Create(int, int, int, int, int, int, int, int) override { return 0; }
    int Load(const char*) override { return 0; }
    int Save(const char*) override { return 0; }
    std::uint32_t GetPixel(int, int, int) const override { return 0; }
    void SetPixel(int, int, std::uint32_t, int) override { }
    std::uint32_t GetPaletteColor(int) const override { return 0; }
    void SetPaletteColor(int, std::uint32_t) override { }
    void Release() override { }
    bool WriteRows(const BitmapTarget& bitmap, int rowWidth, int rows, RowObserver& observer) const override
    {
        return WriteBitmapRows(view, rowWidth, rows, bitmap, observer);
    }

private:
    View view;
};

// Exports `image` and copies both blocks out.
HostBitmap Export(const TestImage& source, int stopAfterCalls = -1)
{
    progressCalls.clear();
    stopAfter = stopAfterCalls;
    TestImage image(source.Width(), source.Height());
    image.values = source.values;
    BitmapBlocks bitmap;
    const int result = ExportPicture(image, bitmap.HeaderOut(), bitmap.PixelsOut(), RecordProgress, 77);
    return CopyHandedOver(result, bitmap);
}

TEST(ExportPicture, HeaderOfA3x2Picture)
{
    const HostBitmap out = Export(TestImage(3, 2));
    ASSERT_EQ(out.result, Success);
    Bytes expected;
    for (std::uint32_t value : {40u, 3u, 2u})
        AppendLe32(expected, value);
    AppendLe16(expected, 1);
    AppendLe16(expected, 24);
    for (std::uint32_t value : {0u, 24u, 0u, 0u, 0u, 0u})
        AppendLe32(expected, value);
    EXPECT_EQ(out.header, expected);
    EXPECT_EQ(out.pixels.size(), 24u);
}

TEST(ExportPicture, RowsAreBottomUpInBlueGreenRedWithPaddedStrides)
{
    for (const auto& [width, stride] : {std::pair{1, 4}, {4, 12}, {5, 16}}) {
        SCOPED_TRACE(width);
        TestImage image(width, 2);
        for (int x = 0; x < width; ++x) {
            image.SetPixel(x, 0, 0x80FF8040, 0);                                  // top row
            image.SetPixel(x, 1, 0x00010203 + static_cast<std::uint32_t>(x), 0);  // bottom row
        }
        const HostBitmap out = Export(image);
        ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(2 * stride));
        // Block row 0 is the picture's bottom row.
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(out.pixels[3 * x], 0x03 + x);
            EXPECT_EQ(out.pixels[3 * x + 1], 0x02);
            EXPECT_EQ(out.pixels[3 * x + 2], 0x01);
            EXPECT_EQ(out.pixels[stride + 3 * x], 0x40);
            EXPECT_EQ(out.pixels[stride + 3 * x + 1], 0x80);
            EXPECT_EQ(out.pixels[stride + 3 * x + 2], 0xFF);
        }
        for (int pad = 3 * width; pad < stride; ++pad) {
            EXPECT_EQ(out.pixels[pad], 0);
            EXPECT_EQ(out.pixels[stride + pad], 0);
        }
        EXPECT_EQ(progressCalls, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    }
}

TEST(ExportPicture, EmptyPictures)
{
    const HostBitmap noRows = Export(TestImage(5, 0));
    EXPECT_EQ(noRows.result, Success);
    EXPECT_TRUE(noRows.pixelsSet);
    EXPECT_TRUE(noRows.pixels.empty());
    EXPECT_TRUE(progressCalls.empty());

    const HostBitmap noColumns = Export(TestImage(0, 3));
    EXPECT_EQ(noColumns.result, Success);
    EXPECT_EQ(noColumns.Dib().ImageBytes(), 0u);
    EXPECT_EQ(progressCalls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
}

TEST(ExportPicture, StopOnTheFirstCallWritesOnlyTheTopRow)
{
    TestImage image(2, 3);
    std::fill(image.values.begin(), image.values.end(), 0x00112233);
    progressCalls.clear();
    stopAfter = 1;
    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    EXPECT_EQ(ExportPicture(image, &header, &pixels, RecordProgress, 77), Stopped);
    ASSERT_NE(header, nullptr);
    ASSERT_NE(pixels, nullptr);
    auto* bytes = static_cast<std::uint8_t*>(LocalLock(pixels));
    EXPECT_EQ(bytes[16], 0x33);  // the block's last row, the picture's top row
    EXPECT_EQ(bytes[21], 0x11);
    EXPECT_EQ(progressCalls.size(), 1u);
    LocalFree(header);
    LocalFree(pixels);
}

// A picture whose view has a size of its own, as a faulty image class might give. Its rows
// say every pixel of theirs lies in the picture; pixel x of row y has the colour 16 y + x.
struct SizedView {
    struct SizedRow {
        int width;
        int y;
        int InBounds() const { return width; }
        std::uint32_t GetInBoundsPixel(int x) const { return 0x00A00000u + static_cast<std::uint32_t>(16 * y + x); }
        std::uint32_t GetPixel(int x) const { return GetInBoundsPixel(x); }
    };
    int width;
    int height;
    SizedRow Row(int y) const { return {width, y}; }
};

// The bitmap's size drives the export: a view larger than the picture writes no byte past
// the block (the sanitizer builds see any), a smaller one still has every pixel and every
// row of the bitmap asked of it, and the padding stays 0.
TEST(ExportPicture, TheBitmapsSizeBoundsEveryView)
{
    for (const SizedView view : {SizedView{5, 3}, {6, 3}, {9, 8}, {5, 4}, {4, 2}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(view.width) + " x " + std::to_string(view.height));
        const ViewedImage picture(5, 3, view);
        BitmapBlocks bitmap;
        ASSERT_EQ(ExportPicture(picture, bitmap.HeaderOut(), bitmap.PixelsOut(), nullptr, 0), Success);
        const HostBitmap out = CopyHandedOver(Success, bitmap);
        ASSERT_EQ(out.pixels.size(), 48u);
        for (int y = 0; y < 3; ++y) {
            const std::uint8_t* row = out.pixels.data() + (2 - y) * 16;
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(row[3 * x], 16 * y + x);
                EXPECT_EQ(row[3 * x + 2], 0xA0);
            }
            EXPECT_EQ(row[15], 0);
        }
    }
}

// A view whose rows say how many of their pixels, from the left, GetInBoundsPixel may read. One
// read outside that count gives a colour of its own, so the bitmap shows it.
struct RowedView {
    struct PartRow {
        int inBounds;
        int y;
        int InBounds() const { return inBounds; }
        std::uint32_t GetInBoundsPixel(int x) const { return x >= 0 && x < inBounds ? GetPixel(x) : 0x00EEEEEEu; }
        std::uint32_t GetPixel(int x) const { return 0x00C00000u + static_cast<std::uint32_t>(16 * y + x); }
    };
    int inBounds;
    PartRow Row(int y) const { return {inBounds, y}; }
};

// Whatever a row has in bounds, from none to more than its width, every pixel arrives once
// and GetInBoundsPixel reads only the pixels in bounds.
TEST(ExportPicture, RowsAreReadThroughGetInBoundsPixelOnlyInBounds)
{
    for (const int inBounds : {-1, 0, 2, 4, 5, 9}) {
        SCOPED_TRACE(inBounds);
        const ViewedImage picture(5, 2, RowedView{inBounds});
        BitmapBlocks bitmap;
        ASSERT_EQ(ExportPicture(picture, bitmap.HeaderOut(), bitmap.PixelsOut(), nullptr, 0), Success);
        const std::uint8_t* bytes = bitmap.PixelBytes();
        for (int y = 0; y < 2; ++y) {
            const std::uint8_t* row = bytes + (1 - y) * 16;
            for (int x = 0; x < 5; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                EXPECT_EQ(row[3 * x], 16 * y + x);
                EXPECT_EQ(row[3 * x + 1], 0);
                EXPECT_EQ(row[3 * x + 2], 0xC0);
            }
            EXPECT_EQ(row[15], 0);
        }
    }
}

TEST(ExportPicture, BitmapsBeyond32BitsAreRefusedBeforeAnyBlock)
{
    // 65535 rows of 196608 bytes: far more than a 32-bit size holds.
    TestImage image(65535, 65535);
    HLOCAL header = reinterpret_cast<HLOCAL>(0x1234);
    HLOCAL pixels = reinterpret_cast<HLOCAL>(0x5678);
    EXPECT_EQ(ExportPicture(image, &header, &pixels, nullptr, 0), OutOfMemory);
    EXPECT_EQ(header, reinterpret_cast<HLOCAL>(0x1234));
    EXPECT_EQ(pixels, reinterpret_cast<HLOCAL>(0x5678));
}

}  // namespace
