// ZitStream against ZitImage::LoadBytes of the same bytes: every texture, fed in chunks of any
// size into every pixel order, gives the rows the image shows (level 0 through GetPixel, a
// level of the chain through GetLevelPixel), its short files and trailing bytes included.
#include "zit/ZitStream.h"
#include "StreamCases.h"
#include "TestFiles.h"
#include "ZitFixtures.h"
#include "ZitFormatCases.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Bytes the stream must never write: the padding after each row of the target.
constexpr std::size_t rowPadding = 5;
constexpr std::uint8_t untouched = 0xEE;
constexpr std::size_t chunkGuard = 8;

struct Streamed {
    std::vector<StreamStage> stages;  // each stage the stream went through, in turn
    int rowsWidth = 0;
    int rowsHeight = 0;
    int level = 0;
    std::size_t stride = 0;
    Bytes pixels;
    // A palettized picture's colours, once its rows are written.
    std::vector<std::uint32_t> palette;
};

// Feeds `file` as a desktop host does: chunks in turn; once the size is known, Request (when
// asked) and Start, then the rest of that chunk and the others; then Finish.
Streamed StreamFile(const Bytes& file, const Chunking& chunking, PixelOrder order,
                    std::optional<std::pair<int, int>> request = std::nullopt)
{
    ZitStream stream;
    Streamed streamed;
    const auto note = [&] {
        if (streamed.stages.empty() || streamed.stages.back() != stream.Stage())
            streamed.stages.push_back(stream.Stage());
    };
    note();
    std::size_t at = 0;
    for (std::size_t turn = 0; at < file.size(); ++turn) {
        const std::size_t size = std::min(chunking.sizes[turn % chunking.sizes.size()], file.size() - at);
        // Each chunk in a block of its own between junk, as a host's buffers come: a read
        // outside the chunk shows (and the sanitizer build stops at it).
        Bytes block(chunkGuard + size + chunkGuard, 0xA5);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), size, block.begin() + chunkGuard);
        const std::uint8_t* chunk = block.data() + chunkGuard;
        std::size_t taken = stream.Feed(chunk, size);
        note();
        if (stream.Stage() == StreamStage::Sized) {
            // Feed stops right after the header, whatever the chunk holds beyond it.
            EXPECT_EQ(at + taken, std::size_t{ZitHeaderBytes});
            EXPECT_EQ(stream.Feed(chunk + taken, size - taken), 0u);
            if (request)
                stream.Request(request->first, request->second, file.size());
            streamed.rowsWidth = stream.RowsWidth();
            streamed.rowsHeight = stream.RowsHeight();
            streamed.level = stream.RowsLevel();
            streamed.stride = static_cast<std::size_t>(streamed.rowsWidth * PixelOrderBytes(order)) + rowPadding;
            streamed.pixels.assign(streamed.stride * static_cast<std::size_t>(streamed.rowsHeight), untouched);
            stream.Start({streamed.pixels.data(), streamed.stride, order});
            note();
            taken += stream.Feed(chunk + taken, size - taken);
            note();
        }
        EXPECT_EQ(taken, size);
        at += size;
    }
    stream.Finish();
    note();
    for (int index = 0; index < stream.PaletteEntries(); ++index)
        streamed.palette.push_back(stream.PaletteColor(index));
    return streamed;
}

// What the image makes of a file: LoadBytes' answer, and the texture when it loads.
struct Loaded {
    explicit Loaded(const Bytes& file) : loads(image.LoadBytes(file.data(), file.size()) != 0) { }
    ZitImage image;
    bool loads;
};

// The rows must be what the image shows of the level the stream chose, with the alpha a host
// shows (ShownColor), and nothing past them may be written.
void ExpectRowsOfTheImage(const Loaded& loaded, const Streamed& streamed, PixelOrder order)
{
    ASSERT_EQ(streamed.stages.back(), loaded.loads ? StreamStage::Done : StreamStage::Refused);
    if (!loaded.loads)
        return;
    int width = 0;
    int height = 0;
    loaded.image.Header().LevelDimensions(streamed.level, width, height);
    ASSERT_EQ(streamed.rowsWidth, width);
    ASSERT_EQ(streamed.rowsHeight, height);
    const auto rowBytes = static_cast<std::size_t>(width * PixelOrderBytes(order));
    const bool alpha = ColorLayoutHasAlpha(loaded.image.ColorBits(), loaded.image.ColorKind());
    Bytes expected;
    for (int y = 0; y < height; ++y) {
        expected.clear();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t shown = ShownColor(loaded.image.GetLevelPixel(streamed.level, x, y, 0),
                                                   loaded.image.ColorBits(), loaded.image.ColorKind());
            if (order != PixelOrder::Index8) {
                AppendPixel(expected, order, shown);
                continue;
            }
            // The index as stored, whose entry is the colour shown, opaque where it has no alpha.
            const std::uint32_t index = loaded.image.GetLevelPixel(streamed.level, x, y, 1);
            AppendPixel(expected, order, index);
            ASSERT_LT(index, streamed.palette.size());
            ASSERT_EQ(streamed.palette[index], alpha ? shown : shown | 0xFF000000u) << "entry " << index;
        }
        expected.insert(expected.end(), rowPadding, untouched);
        const auto row =
            streamed.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * streamed.stride);
        const Bytes got(row, row + static_cast<std::ptrdiff_t>(streamed.stride));
        if (got != expected) {
            const auto differs = std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
            const auto pixel = static_cast<std::size_t>(differs) / static_cast<std::size_t>(PixelOrderBytes(order));
            FAIL() << "row " << y << (static_cast<std::size_t>(differs) >= rowBytes ? ": its padding" : ", pixel ")
                   << pixel;
        }
    }
}

// Every level the stream can give: level 0 as it comes, and each stored level of the chain asked
// for by its own size.
std::vector<std::optional<std::pair<int, int>>> LevelRequests(const Bytes& file)
{
    std::vector<std::optional<std::pair<int, int>>> requests = {std::nullopt};
    if (file.size() < ZitHeaderBytes)
        return requests;
    const ZitHeader header = ZitHeader::Parse(file.data());
    for (int level = 1; level < header.LevelCount(); ++level) {
        int width = 0;
        int height = 0;
        std::int64_t start = 0;
        std::int64_t size = 0;
        if (header.StoredLevel(level, width, height, start, size))
            requests.emplace_back(std::pair{width, height});
    }
    return requests;
}

// Every order a host may ask of the file: a palettized picture's indices too.
std::vector<PixelOrder> OrdersOf(const Bytes& file)
{
    std::vector<PixelOrder> orders(std::begin(allPixelOrders), std::end(allPixelOrders));
    ZitStream stream;
    stream.Feed(file.data(), file.size());
    if (stream.Stage() == StreamStage::Sized && stream.PaletteEntries() > 0)
        orders.push_back(PixelOrder::Index8);
    return orders;
}

// The whole product: every level, chunking and order.
void ExpectEveryWayAgrees(const Bytes& file)
{
    const Loaded loaded(file);
    for (const auto& request : LevelRequests(file)) {
        for (const Chunking& chunking : chunkings) {
            for (const PixelOrder order : OrdersOf(file)) {
                SCOPED_TRACE(testing::Message()
                             << chunking.name << ", " << PixelOrderName(order) << ", request "
                             << (request ? request->first : -1) << " x " << (request ? request->second : -1));
                ExpectRowsOfTheImage(loaded, StreamFile(file, chunking, order, request), order);
            }
        }
    }
}

// Cuts of the file (every one of a small file, a spread of a larger one's), each through one
// chunking and order in turn, at every level.
void ExpectCutsAgree(const Bytes& file)
{
    const std::size_t step = file.size() <= 400 ? 1 : 37;
    for (std::size_t cut = 0; cut <= file.size(); cut += cut < 40 ? 1 : step) {
        const Bytes head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        const Loaded loaded(head);
        const Chunking& chunking = chunkings[cut % std::size(chunkings)];
        const std::vector<PixelOrder> orders = OrdersOf(file);
        const PixelOrder order = orders[cut % orders.size()];
        for (const auto& request : LevelRequests(file)) {
            SCOPED_TRACE(testing::Message()
                         << "cut at " << cut << ", " << chunking.name << ", " << PixelOrderName(order) << ", level of "
                         << (request ? request->first : -1));
            ExpectRowsOfTheImage(loaded, StreamFile(head, chunking, order, request), order);
        }
    }
}

// Bytes that show a misplaced read: no two neighbours alike, no period a row could hide.
Bytes Noise(std::size_t count, std::uint32_t seed)
{
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

struct Fixture {
    const char* name;
    Bytes file;
};

// A texture whose blocks are all noise: the palette and pixel block as long as the header says.
Bytes NoiseTexture(int format, int paletteCount, int flags, int width, int height, std::uint32_t seed)
{
    Bytes file = ZitHeaderFile(format, paletteCount, flags, width, height);
    const ZitHeader header = ZitHeader::Parse(file.data());
    const Bytes blocks = Noise(static_cast<std::size_t>(header.PaletteSize() + header.PixelBlockSize()), seed);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

// A 16 x 16 texture of 8-bit indices 0 to 255, its palette `count` entries of noise.
Bytes EveryIndex(int count)
{
    Bytes indices(256);
    for (std::size_t index = 0; index < indices.size(); ++index)
        indices[index] = static_cast<std::uint8_t>(255 - index);
    return ZitFile(0x8884, count, 0, 16, 16, Noise(static_cast<std::size_t>(count) * 4, 50), indices);
}

// Textures made by hand where a stream is most likely to go wrong.
std::vector<Fixture> HandMadeFixtures()
{
    std::vector<Fixture> fixtures = {
        // 4-bit rows of odd width share a byte with the next row at level 0.
        {"4-bit 5 x 3", NoiseTexture(0x8402, 16, 0, 5, 3, 1)},
        {"4-bit 7 x 5 with its chain (packed rows begin mid-byte)", NoiseTexture(0x8402, 16, 1, 7, 5, 2)},
        {"4-bit 13 x 9 of RGB888 entries with its chain", NoiseTexture(0x8403, 16, 1, 13, 9, 3)},
        // The last pixel's byte lies past the block: it reads entry 0.
        {"4-bit 3 x 3, the last pixel not held", NoiseTexture(0x8402, 16, 0, 3, 3, 4)},
        {"4-bit 1 x 7 with its chain", NoiseTexture(0x8402, 16, 1, 1, 7, 5)},
        {"8-bit, a palette of 3 entries", NoiseTexture(0x8803, 3, 0, 6, 4, 6)},
        {"8-bit, a palette of 300 entries", NoiseTexture(0x8884, 300, 1, 9, 6, 7)},
        {"8-bit, every index of a palette of 300 entries", EveryIndex(300)},
        {"8-bit, every index of a palette of 255 entries", EveryIndex(255)},
        {"8-bit, a palette of 0 entries", NoiseTexture(0x8802, 0, 0, 4, 3, 8)},
        {"16-bit indices name entry 0 only", NoiseTexture(0x9002, 4, 0, 3, 2, 9)},
        {"16-bit pixels of 24-bit colours (General)", NoiseTexture(0x1003, 0, 0, 5, 3, 10)},
        {"32-bit pixels of RGB565 colours (General) with a chain", NoiseTexture(0x2002, 0, 1, 4, 4, 11)},
        {"pixel bits 1", NoiseTexture(0x0101, 0, 0, 11, 3, 12)},
        {"16-bit colours of an unknown kind", NoiseTexture(0x1022, 0, 0, 3, 3, 13)},
        {"RGB888 5 x 4 with its chain", NoiseTexture(0x1803, 0, 1, 5, 4, 14)},
        {"ARGB1555 64 x 32 with its chain", NoiseTexture(0x1012, 0, 1, 64, 32, 15)},
        {"a palette in a direct format's header is no block", NoiseTexture(0x1002, 7, 0, 3, 2, 16)},
        {"no pixels", ZitHeaderFile(0x2084, 0, 0, 0, 5)},
    };
    for (const ZitFormatCase& c : ZitFormatCases()) {
        fixtures.push_back({c.name, ZitFile(c.format, c.paletteCount, 0, 2, 2, c.palette, c.pixels)});
        fixtures.push_back({c.name, ZitFile(c.format, c.paletteCount, 1, 2, 2, c.palette, WithChain(c))});
    }
    return fixtures;
}

TEST(ZitStream, RowsAreTheImagesInEveryChunkingAndOrder)
{
    for (const Fixture& fixture : HandMadeFixtures()) {
        SCOPED_TRACE(fixture.name);
        ExpectEveryWayAgrees(fixture.file);
        // Bytes after the blocks are taken and dropped.
        Bytes junk = fixture.file;
        const Bytes tail = Noise(300, 99);
        junk.insert(junk.end(), tail.begin(), tail.end());
        SCOPED_TRACE("with trailing bytes");
        ExpectEveryWayAgrees(junk);
    }
}

TEST(ZitStream, ShortFilesShowWhatTheImageShows)
{
    for (const Fixture& fixture : HandMadeFixtures()) {
        SCOPED_TRACE(fixture.name);
        ExpectCutsAgree(fixture.file);
    }
}

#ifdef SPI_SOURCE_DIR
std::vector<std::string> TexturesIn(const char* folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SPI_SOURCE_DIR) + folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".zit")
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ZitStream, SamplesAndSeedsGiveTheImagesRows)
{
    const std::vector<std::string> samples = TexturesIn("/samples");
    ASSERT_FALSE(samples.empty());
    for (const char* folder : {"/samples", "/fuzz/corpus/zit"}) {
        for (const std::string& path : TexturesIn(folder)) {
            SCOPED_TRACE(path);
            const Bytes file = ReadAll(path);
            // A seed whose picture the image refuses as too costly is the hosts' to refuse (see
            // PictureDriverTest): the stream alone weighs no cost.
            if (file.size() >= ZitHeaderBytes &&
                !ZitHeader::Parse(file.data()).FileCanHoldPicture(static_cast<std::int64_t>(file.size())))
                continue;
            ExpectEveryWayAgrees(file);
        }
    }
}

TEST(ZitStream, SamplesCutShortShowWhatTheImageShows)
{
    for (const std::string& path : TexturesIn("/samples")) {
        SCOPED_TRACE(path);
        const Bytes whole = ReadAll(path);
        // Through the header, the palette, level 0's rows and the chain.
        for (std::size_t cut : {std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{40}, std::size_t{500},
                                whole.size() / 3, whole.size() / 2, whole.size() * 3 / 4, whole.size() - 1}) {
            const Bytes head(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            const Loaded loaded(head);
            for (const auto& request : LevelRequests(whole)) {
                SCOPED_TRACE(testing::Message() << "cut at " << cut);
                ExpectRowsOfTheImage(loaded, StreamFile(head, chunkings[cut % 4], PixelOrder::Rgba, request),
                                     PixelOrder::Rgba);
            }
        }
    }
}
#endif

TEST(ZitStream, StagesFollowTheFile)
{
    const Bytes texture = NoiseTexture(0x1803, 0, 0, 4, 3, 20);
    const Chunking whole = {"whole", {texture.size()}};
    const std::vector<StreamStage> full = {StreamStage::Header, StreamStage::Sized, StreamStage::Rows,
                                           StreamStage::Done};
    EXPECT_EQ(StreamFile(texture, whole, PixelOrder::Rgb).stages, full);
    EXPECT_EQ(StreamFile(texture, chunkings[0], PixelOrder::Rgb).stages, full);
    // A short file ends its rows in Finish.
    const Bytes cut(texture.begin(), texture.end() - 5);
    EXPECT_EQ(StreamFile(cut, whole, PixelOrder::Rgb).stages, full);
    // A file that ends before its size is known is refused.
    const Bytes header(texture.begin(), texture.begin() + 15);
    const std::vector<StreamStage> refused = {StreamStage::Header, StreamStage::Refused};
    EXPECT_EQ(StreamFile(header, chunkings[0], PixelOrder::Rgb).stages, refused);
    EXPECT_EQ(StreamFile({}, chunkings[0], PixelOrder::Rgb).stages, refused);
}

TEST(ZitStream, SizeAndAlphaFromTheHeaderAlone)
{
    for (const ZitFormat& format : zitFormats) {
        SCOPED_TRACE(format.name);
        const Bytes header = ZitHeaderFile(format.code, format.paletteLimit, 0, 300, 200);
        ZitStream stream;
        EXPECT_EQ(stream.Feed(header.data(), 15), 15u);
        EXPECT_EQ(stream.Stage(), StreamStage::Header);
        EXPECT_EQ(stream.Feed(header.data() + 15, 1), 1u);
        ASSERT_EQ(stream.Stage(), StreamStage::Sized);
        EXPECT_EQ(stream.Width(), 300);
        EXPECT_EQ(stream.Height(), 200);
        EXPECT_EQ(stream.RowsWidth(), 300);
        EXPECT_EQ(stream.RowsHeight(), 200);
        EXPECT_EQ(stream.HasAlpha(), format.HasAlpha());
        // The stream weighs the bytes alone; what the picture costs is the caller's to weigh.
        const ZitHeader parsed = ZitHeader::Parse(header.data());
        for (const std::int64_t fileBytes : {std::int64_t{16}, std::int64_t{16 + 1000}, std::int64_t{1} << 40})
            EXPECT_EQ(stream.FileCanHold(static_cast<std::uint64_t>(fileBytes)),
                      std::uint64_t{300} * 200 <= parsed.PixelsFileCanHold(fileBytes));
    }
}

// Blocks over the signed 32-bit sizes the image addresses them with are refused on both.
TEST(ZitStream, RefusesTheHeadersTheImageRefuses)
{
    struct Case {
        const char* name;
        Bytes header;
        bool fits;
    };
    const Case cases[] = {
        // 65535 x 8192 x 4 bytes and the 16-byte header: just under INT32_MAX.
        {"ARGB8888 65535 x 8192", ZitHeaderFile(0x2084, 0, 0, 65535, 8192), true},
        {"ARGB8888 65535 x 8193", ZitHeaderFile(0x2084, 0, 0, 65535, 8193), false},
        {"ARGB8888 65535 x 8192 with its chain", ZitHeaderFile(0x2084, 0, 1, 65535, 8192), false},
        {"63-bit pixels 65535 x 65535", ZitHeaderFile(0x3F04, 0, 0, 65535, 65535), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZitHeader::Parse(c.header.data()).BlocksFit(), c.fits);
        ZitStream stream;
        // Past the header every byte is taken, and nothing more comes of it.
        Bytes file = c.header;
        file.resize(40, 0x77);
        EXPECT_EQ(stream.Feed(file.data(), file.size()), c.fits ? 16u : 40u);
        EXPECT_EQ(stream.Stage(), c.fits ? StreamStage::Sized : StreamStage::Refused);
        if (!c.fits) {
            ZitImage image;
            EXPECT_EQ(image.LoadBytes(file.data(), file.size()), 0);
            stream.Finish();
            EXPECT_EQ(stream.Stage(), StreamStage::Refused);
        }
    }
}

// The levels of a 64 x 32 texture with its chain: 64 x 32, 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1.
TEST(ZitStream, RequestChoosesTheSmallestStoredLevelLargeEnough)
{
    struct Case {
        int width;
        int height;
        int level;
    };
    const Case cases[] = {{64, 32, 0}, {32, 16, 1}, {16, 8, 2}, {8, 4, 3},  {4, 2, 4},  {2, 1, 5}, {33, 16, 0},
                          {32, 17, 0}, {31, 15, 1}, {17, 1, 1}, {1, 9, 1},  {3, 0, 4},  {0, 2, 4}, {1, 1, 5},
                          {0, 0, 5},   {-4, -9, 5}, {65, 1, 0}, {1, 33, 0}, {99, 99, 0}};
    const Bytes texture = NoiseTexture(0x1803, 0, 1, 64, 32, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ZitStream stream;
        ASSERT_EQ(stream.Feed(texture.data(), texture.size()), 16u);
        stream.Request(c.width, c.height, texture.size());
        EXPECT_EQ(stream.RowsLevel(), c.level);
        EXPECT_EQ(stream.RowsWidth(), 64 >> c.level);
        EXPECT_EQ(stream.RowsHeight(), 32 >> c.level);
    }
    // Without a chain, or with one of a code the table has no row for, level 0 stays.
    for (const Bytes& file : {NoiseTexture(0x1803, 0, 0, 64, 32, 31), NoiseTexture(0x2002, 0, 1, 64, 32, 32)}) {
        ZitStream stream;
        ASSERT_EQ(stream.Feed(file.data(), file.size()), 16u);
        stream.Request(2, 1, file.size());
        EXPECT_EQ(stream.RowsLevel(), 0);
        EXPECT_EQ(stream.RowsWidth(), 64);
    }
    // A level that rounds to no byte is not stored: a 4-bit 1 x 1 level has none.
    const Bytes fourBit = NoiseTexture(0x8402, 16, 1, 7, 5, 33);
    ZitStream stream;
    ASSERT_EQ(stream.Feed(fourBit.data(), fourBit.size()), 16u);
    stream.Request(1, 1, fourBit.size());
    EXPECT_EQ(stream.RowsLevel(), 1);
    EXPECT_EQ(stream.RowsWidth(), 3);
}

// Each row is written as soon as its last byte is in, and not before; after the level's last
// row the rest of the file (the rest of the chain, then anything) is taken and dropped.
TEST(ZitStream, RowsArriveWithTheirBytes)
{
    // RGB888 4 x 3 with its chain: rows of 12 bytes, then levels 2 x 1 (6 bytes) and 1 x 0.
    const Bytes texture = NoiseTexture(0x1803, 0, 1, 4, 3, 40);
    for (const int level : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        ZitStream stream;
        ASSERT_EQ(stream.Feed(texture.data(), 16), 16u);
        stream.Request(level == 0 ? 4 : 2, 1, texture.size());
        ASSERT_EQ(stream.RowsLevel(), level);
        const std::size_t rowBytes = level == 0 ? 12 : 6;
        const std::size_t levelStart = level == 0 ? 16 : 16 + 36;
        Bytes pixels(static_cast<std::size_t>(stream.RowsWidth() * stream.RowsHeight() * 3));
        stream.Start({pixels.data(), static_cast<std::size_t>(stream.RowsWidth() * 3), PixelOrder::Rgb});
        for (std::size_t at = 16; at < texture.size(); ++at) {
            EXPECT_EQ(stream.Feed(texture.data() + at, 1), 1u);
            const std::size_t fed = at + 1;
            const std::size_t rows = fed < levelStart ? 0 : (fed - levelStart) / rowBytes;
            const auto expected = static_cast<int>(std::min<std::size_t>(rows, stream.RowsHeight()));
            ASSERT_EQ(stream.RowsDone(), expected) << "after byte " << at;
            EXPECT_EQ(stream.Stage(), expected == stream.RowsHeight() ? StreamStage::Done : StreamStage::Rows);
        }
        const Bytes junk = Noise(1000, 41);
        EXPECT_EQ(stream.Feed(junk.data(), junk.size()), junk.size());
        stream.Finish();
        EXPECT_EQ(stream.Stage(), StreamStage::Done);
        ZitImage image;
        ASSERT_EQ(image.LoadBytes(texture.data(), texture.size()), 1);
        for (int y = 0; y < stream.RowsHeight(); ++y) {
            for (int x = 0; x < stream.RowsWidth(); ++x) {
                const std::size_t at = static_cast<std::size_t>((y * stream.RowsWidth() + x) * 3);
                EXPECT_EQ(Bytes(pixels.begin() + at, pixels.begin() + at + 3),
                          PixelIn(PixelOrder::Rgb, image.GetLevelPixel(level, x, y, 0)));
            }
        }
    }
}

// A row is written as soon as the level's bytes for it are in: a row the block holds only in
// part once the bytes it has are, and rows of no bytes at all as soon as the palette is in.
TEST(ZitStream, RowsPastThePixelBlockAreWrittenWhenReached)
{
    // Entry 0 red: what a pixel the block does not hold shows.
    const Bytes palette = Values(2, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    {
        // 4-bit 3 x 3: a block of 4 bytes; row 2 begins at byte 3 and holds 2 of its pixels.
        const Bytes texture = ZitFile(0x8402, 16, 0, 3, 3, palette, Values(1, {0x21, 0x13, 0x32, 0x21}));
        ZitStream stream;
        ASSERT_EQ(stream.Feed(texture.data(), texture.size()), 16u);
        Bytes pixels(3 * 3 * 4);
        stream.Start({pixels.data(), 12, PixelOrder::Bgra});
        EXPECT_EQ(stream.Feed(texture.data() + 16, 32 + 3), 35u);
        EXPECT_EQ(stream.RowsDone(), 2);
        EXPECT_EQ(stream.Feed(texture.data() + 51, 1), 1u);
        EXPECT_EQ(stream.RowsDone(), 3);
        EXPECT_EQ(stream.Stage(), StreamStage::Done);
        EXPECT_EQ(Bytes(pixels.begin() + 24, pixels.end()),
                  Values(4, {0x0000FC00, 0x000000F8, 0x00F80000}));  // green, blue, then entry 0
    }
    {
        // Palettized with no index bits: no pixel has a byte, every one is entry 0.
        const Bytes texture = ZitFile(0x8002, 16, 0, 3, 2, palette, {});
        ZitStream stream;
        ASSERT_EQ(stream.Feed(texture.data(), texture.size()), 16u);
        Bytes pixels(3 * 2 * 3);
        stream.Start({pixels.data(), 9, PixelOrder::Rgb});
        EXPECT_EQ(stream.Feed(texture.data() + 16, 31), 31u);
        EXPECT_EQ(stream.RowsDone(), 0);
        EXPECT_EQ(stream.Feed(texture.data() + 47, 1), 1u);
        EXPECT_EQ(stream.RowsDone(), 2);
        EXPECT_EQ(stream.Stage(), StreamStage::Done);
        Bytes red;
        for (int i = 0; i < 6; ++i)
            AppendPixel(red, PixelOrder::Rgb, 0x00F80000);
        EXPECT_EQ(pixels, red);
    }
}

}  // namespace
