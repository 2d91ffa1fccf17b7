// The picture driver every host that shows pictures reads through: one reason for each refusal,
// the ceiling, the bytes of a costly picture held, a level read from a file that seeks without
// the levels before it, level 0 sampled under a level that does not come, a palettized
// picture's indices read straight into the host's target, a whole read with the host called at
// each moment, and a second read of the same file without its header parsed again, in whatever
// order its new target asks.
#include "image/PictureDriver.h"
#include "PicEncoder.h"
#include "StreamCases.h"
#include "TestFiles.h"
#include "ZitFixtures.h"
#include "image/ByteOrder.h"
#include "pic/PicStream.h"
#include "zit/ZitImage.h"
#include "zit/ZitStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A file in memory, counting what is read of it; `blind`: a pipe, which neither tells its
// length nor seeks.
class MemorySource final : public PictureSource {
public:
    MemorySource(const Bytes& file, bool blind) : file(file), blind(blind) { }

    bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override
    {
        got = std::min({capacity, file.size() - at, step});
        if (got != 0)  // an empty file's data() may be null, which memcpy must not be given
            std::memcpy(buffer, file.data() + at, got);
        at += got;
        bytesRead += got;
        return true;
    }
    bool Length(std::uint64_t& bytes) override
    {
        bytes = file.size();
        return !blind;
    }
    bool Seek(std::uint64_t offset) override
    {
        if (blind || offset > file.size())
            return false;
        at = static_cast<std::size_t>(offset);
        return true;
    }

    std::size_t bytesRead = 0;
    // The most one read hands over, as a pipe gives what has come.
    std::size_t step = SIZE_MAX;

private:
    const Bytes& file;
    bool blind;
    std::size_t at = 0;
};

// Every row of the rows a driver writes, in `order` (RGB unless told), `width` x `height`;
// empty when refused.
Bytes ReadRows(PictureDriver& driver, PictureSource& source, int width = 0, int height = 0,
               PixelOrder order = PixelOrder::Rgb)
{
    if (!driver.ReadSize(source))
        return {};
    driver.Request(width, height);
    if (!driver.ReadAdmission(source, order))
        return {};
    const auto stride = static_cast<std::size_t>(driver.RowsWidth() * PixelOrderBytes(order));
    Bytes rows(stride * static_cast<std::size_t>(driver.RowsHeight()), 0xEE);
    driver.Start({rows.data(), stride, order});
    return driver.ReadRows(source) ? rows : Bytes{};
}

// An RGB888 texture whose pixel (x, y) of level `level` is (level, x, y), as stored blue first;
// with a chain of `levels` levels (1: none).
Bytes LevelTexture(int side, int levels, int storedLevels)
{
    Bytes pixels;
    for (int level = 0; level < storedLevels; ++level) {
        const int levelSide = side >> level;
        for (int y = 0; y < levelSide; ++y) {
            for (int x = 0; x < levelSide; ++x)
                pixels.insert(pixels.end(), {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x),
                                             static_cast<std::uint8_t>(level)});
        }
    }
    return ZitFile(0x1803, 0, levels > 1 ? ZitMipmapFlag : 0, side, side, {}, pixels);
}

TEST(PictureDriver, RefusesWithOneReasonEach)
{
    Bytes eightK = ZitHeaderFile(0x2084, 0, 0, 8192, 8192);
    struct Case {
        const char* name;
        Bytes file;
        Refusal refusal;
        const char* reason;
    };
    const Case cases[] = {
        {"no bytes", {}, Refusal::NotThisFormat, "not a ZIT texture: the file does not begin with \"ZT\""},
        {"another kind", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, Refusal::NotThisFormat, "not a ZIT texture"},
        {"a header cut short", Bytes{'Z', 'T', 0x84}, Refusal::Damaged, "a damaged ZIT texture"},
        {"no pixels", ZitFile(0x2084, 0, 0, 0, 5, {}, Bytes(16, 1)), Refusal::NoPixels, "0 x 5 pixels"},
        {"format 0x1234", ZitFile(0x1234, 0, 0, 2, 2, {}, Bytes(16, 1)), Refusal::NoCodec,
         "unsupported pixel format 0x1234"},
        {"4-bit 65535 x 65535", ZitHeaderFile(0x8402, 16, 0, 65535, 65535), Refusal::OverCeiling, "16384 x 16384"},
        {"8-bit 16385 x 16384", ZitHeaderFile(0x0801, 0, 0, 16385, 16384), Refusal::OverCeiling, "16385 x 16384"},
        {"8192 x 8192 in 16 bytes", eightK, Refusal::FileTooShort, "far larger than the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureDriver driver(zitPictureFormat);
        MemorySource source(c.file, false);
        EXPECT_TRUE(ReadRows(driver, source).empty());
        EXPECT_EQ(driver.Refused(), c.refusal);
        EXPECT_NE(std::string(driver.Reason()).find(c.reason), std::string::npos) << driver.Reason();
    }
    // 16384 x 16384 is the ceiling itself: judged by the cost rule, not refused at the header.
    PictureDriver atCeiling(zitPictureFormat);
    atCeiling.Feed(ZitHeaderFile(0x0801, 0, 0, 16384, 16384).data(), 16);
    EXPECT_EQ(atCeiling.Stage(), DriverStage::Sized);
}

// Pushed bytes of a costly picture wait until the file could stand for it (a sixteenth of its
// pixel data), then go in; a file ending before is refused.
TEST(PictureDriver, HoldsACostlyPictureUntilTheFileStandsForIt)
{
    // 8192 x 2800 RGB888: 66 MiB of rows, which 4300800 bytes of pixels stand for.
    const Bytes file = ZitFile(0x1803, 0, 0, 8192, 2800, {}, Bytes(4300800, 0x40));
    for (const std::size_t cut : {file.size(), file.size() - 1}) {
        SCOPED_TRACE(cut);
        PictureDriver driver(zitPictureFormat);
        driver.Feed(file.data(), 16);
        driver.Admit(PixelOrder::Rgb);
        ASSERT_EQ(driver.Stage(), DriverStage::Waiting);
        driver.Feed(file.data() + 16, cut - 16);
        if (cut < file.size()) {
            EXPECT_EQ(driver.Stage(), DriverStage::Waiting);
            driver.Finish();
            EXPECT_EQ(driver.Refused(), Refusal::FileTooShort);
            continue;
        }
        ASSERT_EQ(driver.Stage(), DriverStage::Admitted);
        Bytes rows(8192u * 3 * 2800, 0);
        driver.Start({rows.data(), 8192 * 3, PixelOrder::Rgb});
        driver.Finish();
        EXPECT_EQ(driver.Stage(), DriverStage::Done);
        EXPECT_EQ(rows[0], 0x40);
        EXPECT_EQ(rows[8192u * 3 * 2800 - 1], 0);
    }
}

// A level of a file that seeks is read without the levels before it: the header, the first
// chunk, a chunk from the level's start. A pipe reads through to the chunk the level ends in.
TEST(PictureDriver, ReadsOnlyTheLevelItNeedsFromASourceThatSeeks)
{
    const Bytes file = LevelTexture(512, 10, 10);
    const std::size_t levelTwoEnd = 16 + 3 * (512 * 512 + 256 * 256 + 128 * 128);
    for (const bool blind : {false, true}) {
        SCOPED_TRACE(blind ? "pipe" : "file");
        PictureDriver driver(zitPictureFormat);
        MemorySource source(file, blind);
        const Bytes rows = ReadRows(driver, source, 128, 128);
        ASSERT_EQ(rows.size(), 128u * 128 * 3);
        // Pixel (x, y) of level 2 is (red 2, green x, blue y).
        EXPECT_EQ(rows[(5 * 128 + 7) * 3], 2);
        EXPECT_EQ(rows[(5 * 128 + 7) * 3 + 1], 7);
        EXPECT_EQ(rows[(5 * 128 + 7) * 3 + 2], 5);
        if (blind)
            EXPECT_LT(source.bytesRead, levelTwoEnd + 65536);
        else
            EXPECT_LE(source.bytesRead, 16 + 2 * 65536);
    }
}

// Whether a file of unknown length holds the level is told by its end: where the level does not
// come, its rows are level 0 sampled (pixel x, y of level 0 at 4x, 4y), never blank.
TEST(PictureDriver, SamplesLevelZeroUnderALevelThatDoesNotCome)
{
    for (const int stored : {1, 2, 3}) {
        SCOPED_TRACE(stored);
        const Bytes file = LevelTexture(64, 7, stored);
        PictureDriver driver(zitPictureFormat);
        driver.Feed(file.data(), 16);
        driver.Request(16, 16);
        driver.Admit(PixelOrder::Rgb);
        ASSERT_EQ(driver.Stage(), DriverStage::Admitted);
        Bytes rows(16 * 16 * 3, 0xEE);
        driver.Start({rows.data(), 16 * 3, PixelOrder::Rgb});
        for (std::size_t at = 16; at < file.size(); at += 1000)
            driver.Feed(file.data() + at, std::min<std::size_t>(1000, file.size() - at));
        driver.Finish();
        ASSERT_EQ(driver.Stage(), DriverStage::Done);
        const std::uint8_t* pixel = rows.data() + (3 * 16 + 5) * 3;
        if (stored == 3)
            EXPECT_EQ(std::vector<int>(pixel, pixel + 3), (std::vector<int>{2, 5, 3}));
        else
            EXPECT_EQ(std::vector<int>(pixel, pixel + 3), (std::vector<int>{0, 20, 12}));
        // Every row is told, then again from the top: the level's rows, or level 0 sampled where
        // the level did not come.
        for (int pass = 0; pass < 2; ++pass) {
            int first = 0;
            int count = 0;
            ASSERT_TRUE(driver.TakeBand(first, count));
            EXPECT_EQ(first, 0);
            EXPECT_EQ(count, 16);
        }
    }
}

// After the rows, the same file again from the rows' start, its header not read again: a WIC
// decoder's picture, then its thumbnail.
// 8-bit indices are read from the source straight into an Index8 target, whatever the reads
// hand over and however the target's rows lie: the indices the image stores (entry 0 past a
// short file's end), the palette's colours, opaque as RGB888 has no alpha.
TEST(PictureDriver, ReadsIndicesStraightIntoTheTarget)
{
    Bytes palette(256 * 3);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Bytes indices(32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i * 13 + i / 32);
    const Bytes flat = ZitFile(0x8803, 256, 0, 37, 23, palette, Bytes(indices.begin(), indices.begin() + 37 * 23));
    const Bytes chained = ZitFile(0x8803, 256, ZitMipmapFlag, 32, 32, palette, indices);
    struct Case {
        const char* name;
        Bytes file;
        int request;  // the side asked for; 0: the picture's own size
    };
    const Case cases[] = {
        {"37 x 23", flat, 0},
        {"37 x 23 cut in row 5", Bytes(flat.begin(), flat.begin() + 16 + 768 + 37 * 5 + 11), 0},
        {"37 x 23 cut in the palette", Bytes(flat.begin(), flat.begin() + 16 + 300), 0},
        {"32 x 32, its level 1", chained, 16},
    };
    for (const Case& c : cases) {
        ZitImage image;
        ASSERT_NE(image.LoadBytes(c.file.data(), c.file.size()), 0);
        const int level = c.request != 0 ? 1 : 0;
        for (const bool blind : {false, true}) {
            for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, SIZE_MAX}) {
                for (const std::size_t padding : {0, 3}) {
                    SCOPED_TRACE(testing::Message() << c.name << (blind ? ", pipe" : ", file") << ", reads of " << step
                                                    << ", padding " << padding);
                    PictureDriver driver(zitPictureFormat);
                    MemorySource source(c.file, blind);
                    source.step = step;
                    ASSERT_TRUE(driver.ReadSize(source));
                    ASSERT_EQ(driver.PaletteEntries(), 256);
                    driver.Request(c.request, c.request);
                    ASSERT_TRUE(driver.ReadAdmission(source, PixelOrder::Index8));
                    const int width = driver.RowsWidth();
                    const int height = driver.RowsHeight();
                    const std::size_t stride = static_cast<std::size_t>(width) + padding;
                    Bytes rows(stride * static_cast<std::size_t>(height), 0xEE);
                    driver.Start({rows.data(), stride, PixelOrder::Index8});
                    ASSERT_TRUE(driver.ReadRows(source));
                    std::uint32_t colors[256] = {};
                    driver.CopyPalette(colors);
                    for (int y = 0; y < height; ++y) {
                        for (int x = 0; x < width; ++x) {
                            const std::uint8_t index = rows[static_cast<std::size_t>(y) * stride + x];
                            ASSERT_EQ(index, image.GetLevelPixel(level, x, y, 1)) << x << ", " << y;
                            ASSERT_EQ(colors[index], image.GetLevelPixel(level, x, y, 0) | 0xFF000000u);
                        }
                        for (std::size_t after = static_cast<std::size_t>(width); after < stride; ++after)
                            ASSERT_EQ(rows[static_cast<std::size_t>(y) * stride + after], 0xEE) << "padding";
                    }
                }
            }
        }
    }
}

// A host of a whole read through Pull: it records the moments it is called at and answers as
// its case tells it.
class RecordingHost final : public PictureHost {
public:
    bool sizeAlone = false;
    bool refuseAtSize = false;
    bool noBuffer = false;
    std::string moments;
    Bytes rows;
    // Rows told written: down from the top, each band right after the one before.
    int rowsTold = 0;
    bool bandsInOrder = true;

    bool Sized(PictureDriver& driver) override
    {
        moments += "sized ";
        if (refuseAtSize)
            driver.Refuse(Refusal::ReadFailed);
        return !sizeAlone;
    }
    PixelOrder Order(const PictureDriver&) const override { return PixelOrder::Rgb; }
    bool Allocate(const PictureDriver& driver, RowTarget& target) override
    {
        moments += "allocate ";
        if (noBuffer)
            return false;
        const auto stride = static_cast<std::size_t>(driver.RowsWidth()) * 3;
        rows.assign(stride * static_cast<std::size_t>(driver.RowsHeight()), 0xEE);
        target = {rows.data(), stride, PixelOrder::Rgb};
        return true;
    }
    void Started() override { moments += "started "; }
    void RowsWritten(int first, int count) override
    {
        bandsInOrder = bandsInOrder && first == rowsTold && count > 0;
        rowsTold = first + count;
    }
};

// Pull runs the whole read, calling the host at its moments; a host that wants the size alone,
// or refuses the picture once it is sized (its source cannot go on), has no byte of the rows
// read; one without a buffer ends the read refused.
TEST(PictureDriver, PullCallsTheHostAtEachMoment)
{
    const Bytes file = LevelTexture(64, 1, 1);
    PictureDriver stepwise(zitPictureFormat);
    MemorySource stepwiseSource(file, false);
    const Bytes expected = ReadRows(stepwise, stepwiseSource);
    ASSERT_FALSE(expected.empty());
    struct Case {
        const char* name;
        bool sizeAlone, refuseAtSize, noBuffer;
        bool pulled;
        const char* moments;
        Refusal refusal;
    };
    const Case cases[] = {
        {"whole picture", false, false, false, true, "sized allocate started ", Refusal::None},
        {"size alone", true, false, false, true, "sized ", Refusal::None},
        {"refused at its size", false, true, false, false, "sized ", Refusal::ReadFailed},
        {"no buffer", false, false, true, false, "sized allocate ", Refusal::NoMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool blind : {false, true}) {
            SCOPED_TRACE(blind ? "pipe" : "file");
            PictureDriver driver(zitPictureFormat);
            MemorySource source(file, blind);
            source.step = 1000;
            RecordingHost host;
            host.sizeAlone = c.sizeAlone;
            host.refuseAtSize = c.refuseAtSize;
            host.noBuffer = c.noBuffer;
            EXPECT_EQ(driver.Pull(source, host), c.pulled);
            EXPECT_EQ(host.moments, c.moments);
            EXPECT_EQ(driver.Refused(), c.refusal);
            if (c.pulled && !c.sizeAlone) {
                EXPECT_TRUE(host.rows == expected) << "rows differ from the stepwise read's";
                EXPECT_TRUE(host.bandsInOrder);
                EXPECT_EQ(host.rowsTold, 64);
            }
            if (!c.pulled || c.sizeAlone) {
                EXPECT_EQ(host.rowsTold, 0);
                EXPECT_EQ(source.bytesRead, std::size_t{ZitHeaderBytes}) << "bytes of the rows were read";
            }
        }
    }
}

TEST(PictureDriver, RestartsWithoutReadingTheHeaderAgain)
{
    const Bytes file = LevelTexture(64, 7, 7);
    PictureDriver driver(zitPictureFormat);
    MemorySource source(file, false);
    EXPECT_FALSE(driver.Restart());
    const Bytes whole = ReadRows(driver, source);
    ASSERT_EQ(whole.size(), 64u * 64 * 3);
    for (const int side : {32, 64, 8}) {
        SCOPED_TRACE(side);
        ASSERT_TRUE(driver.Restart());
        const std::size_t before = source.bytesRead;
        const Bytes level = ReadRows(driver, source, side, side);
        ASSERT_EQ(level.size(), static_cast<std::size_t>(side) * side * 3);
        EXPECT_EQ(level[0], side == 64 ? 0 : side == 32 ? 1 : 3);
        EXPECT_LE(source.bytesRead - before, static_cast<std::size_t>(side) * side * 3 + 65536);
    }
}

// A stream chooses how its rows are written when they start: a second read of the same file into
// a target of another order writes that order, as a first read into it does, through each kind
// of writer (codecs of direct colours and palettes, a level of the chain, PIC's groupings).
TEST(PictureDriver, ARestartedReadWritesInItsNewTargetsOrder)
{
    Bytes palette(16 * 2);
    for (std::size_t at = 0; at < palette.size(); ++at)
        palette[at] = static_cast<std::uint8_t>(37 * at + 11);
    Bytes nibbles(4 * 7);
    for (std::size_t at = 0; at < nibbles.size(); ++at)
        nibbles[at] = static_cast<std::uint8_t>(29 * at + 3);
    const PicPicture picture = PatternPicture(9, 5, 3);
    const struct {
        const char* name;
        const PictureFormat& format;
        Bytes file;
        int side;  // the size asked for; 0: the picture's
    } cases[] = {
        {"RGB888 texture", zitPictureFormat, LevelTexture(16, 1, 1), 0},
        {"RGB888 texture's level of 4 x 4", zitPictureFormat, LevelTexture(16, 5, 5), 4},
        {"4-bit indices of RGB565 entries", zitPictureFormat, ZitFile(0x8402, 16, 0, 7, 7, palette, nibbles), 0},
        {"PIC of mixed runs with alpha", picPictureFormat, EncodePic(picture, PicMixed, true), 0},
        {"PIC stored, without alpha", picPictureFormat, EncodePic(picture, PicStored, false), 0},
        {"PIC of a channel a packet", picPictureFormat,
         EncodePic(picture, {{0x80, PicMixed}, {0x40, PicStored}, {0x20, PicMixed}, {0x10, PicStored}}), 0},
    };
    for (const auto& c : cases) {
        for (const PixelOrder order : {PixelOrder::Rgba, PixelOrder::Bgr, PixelOrder::Bgra, PixelOrder::Bgrx}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << PixelOrderName(order));
            PictureDriver fresh(c.format);
            MemorySource freshSource(c.file, false);
            const Bytes expected = ReadRows(fresh, freshSource, c.side, c.side, order);
            ASSERT_FALSE(expected.empty());
            PictureDriver driver(c.format);
            MemorySource source(c.file, false);
            ASSERT_FALSE(ReadRows(driver, source, c.side, c.side).empty());
            ASSERT_TRUE(driver.Restart());
            EXPECT_EQ(ReadRows(driver, source, c.side, c.side, order), expected);
        }
    }
}

// Indices the codec writes, not the file's bytes: 4-bit ones (rows beginning mid-byte at an odd
// width), and a level of a chain under which level 0 is sampled from a pipe. Through the
// palette they give the very pixels read as colours, alpha widened as the hosts show it.
TEST(PictureDriver, IndicesGiveThePixelsThroughThePalette)
{
    Bytes argb4444Palette;
    for (std::uint32_t i = 0; i < 256; ++i)
        AppendLe16(argb4444Palette, (i * 0x1111u) ^ (i << 9));
    Bytes chain;
    for (int side = 64; side >= 1; side /= 2) {
        for (int i = 0; i < side * side; ++i)
            chain.push_back(static_cast<std::uint8_t>(i * 5 + side));
    }
    const Bytes texture = ZitFile(0x8842, 256, ZitMipmapFlag, 64, 64, argb4444Palette, chain);
    struct Case {
        const char* name;
        Bytes file;
        bool blind;
        int side;  // the level asked for; 0: the picture
        int entries;
    };
    const Case cases[] = {
        {"pal4 of an odd width",
         ZitFile(0x8402, 16, 0, 5, 3, Bytes(32, 0x5A), Bytes{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}), false, 0,
         16},
        {"pal8-argb4444 level 16, sought", texture, false, 16, 256},
        {"pal8-argb4444 level 16 from a pipe", texture, true, 16, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureDriver colorDriver(zitPictureFormat);
        MemorySource colorSource(c.file, c.blind);
        const Bytes colors = ReadRows(colorDriver, colorSource, c.side, c.side, PixelOrder::Bgra);
        PictureDriver driver(zitPictureFormat);
        MemorySource source(c.file, c.blind);
        source.step = 777;
        const Bytes rows = ReadRows(driver, source, c.side, c.side, PixelOrder::Index8);
        ASSERT_EQ(driver.PaletteEntries(), c.entries);
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows.size() * 4, colors.size());
        std::uint32_t palette[256] = {};
        driver.CopyPalette(palette);
        const std::uint32_t opaque = driver.HasAlpha() ? 0 : 0xFF000000u;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_LT(rows[i], c.entries) << i;
            ASSERT_EQ(palette[rows[i]], LoadU32Le(colors.data() + i * 4) | opaque) << i;
        }
    }
}

}  // namespace
