// PicStream against PicImage: the same bytes, fed in chunks of any size, give rows that hold
// exactly the pixels LoadBytes gives, in every pixel order a host asks for; and the stream
// goes through its stages as a host drives it.
#include "pic/PicStream.h"
#include "PicEncoder.h"
#include "StreamCases.h"
#include "TestFiles.h"
#include "pic/PicImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Not a colour a row writes by chance: a byte the stream leaves unwritten, or writes past its
// row's pixels, shows.
constexpr std::uint8_t Untouched = 0xEE;
// Bytes between one target row's pixels and the next row, as a host's stride may leave.
constexpr std::size_t StridePadding = 5;

struct Streamed {
    std::vector<StreamStage> stages;  // each stage as it was first seen
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::size_t stride = 0;
    Bytes pixels;
    std::vector<int> rowsDoneAfterEachFeed;
};

void Note(Streamed& streamed, StreamStage stage)
{
    if (streamed.stages.empty() || streamed.stages.back() != stage)
        streamed.stages.push_back(stage);
}

// Drives the stream as a host does: feeds the chunks, and when the size is known makes the
// buffer and starts the rows, then feeds the rest; Finish at the end of the file.
Streamed Stream(const Bytes& file, PixelOrder order, const Chunking& chunking)
{
    Streamed streamed;
    PicStream stream;
    Note(streamed, stream.Stage());
    std::size_t at = 0;
    for (std::size_t turn = 0; at < file.size(); ++turn) {
        const std::size_t chunk = std::min(chunking.sizes[turn % chunking.sizes.size()], file.size() - at);
        // A chunk of its own, so that a read past it is a sanitizer report.
        const Bytes piece(file.begin() + static_cast<std::ptrdiff_t>(at),
                          file.begin() + static_cast<std::ptrdiff_t>(at + chunk));
        std::size_t taken = stream.Feed(piece.data(), piece.size());
        Note(streamed, stream.Stage());
        if (stream.Stage() == StreamStage::Sized) {
            EXPECT_EQ(stream.Feed(piece.data() + taken, piece.size() - taken), 0u) << "taken before Start";
            streamed.width = stream.Width();
            streamed.height = stream.Height();
            streamed.hasAlpha = stream.HasAlpha();
            EXPECT_EQ(stream.RowsWidth(), streamed.width);
            EXPECT_EQ(stream.RowsHeight(), streamed.height);
            streamed.stride = static_cast<std::size_t>(streamed.width) * PixelOrderBytes(order) + StridePadding;
            streamed.pixels.assign(streamed.stride * static_cast<std::size_t>(streamed.height), Untouched);
            stream.Start({streamed.pixels.data(), streamed.stride, order});
            Note(streamed, stream.Stage());
            taken += stream.Feed(piece.data() + taken, piece.size() - taken);
            Note(streamed, stream.Stage());
        }
        EXPECT_EQ(taken, piece.size());
        streamed.rowsDoneAfterEachFeed.push_back(stream.RowsDone());
        at += chunk;
    }
    stream.Finish();
    Note(streamed, stream.Stage());
    return streamed;
}

// Every row holds what PicImage's GetPixel gives, in the target's order; the padding of each
// row is left alone.
void ExpectSameAsPicImage(const Bytes& file, PixelOrder order, const Streamed& streamed)
{
    PicImage image;
    if (image.LoadBytes(file.data(), file.size()) == 0) {
        ASSERT_TRUE(streamed.stages.back() == StreamStage::Refused ||
                    std::find(streamed.stages.begin(), streamed.stages.end(), StreamStage::Sized) ==
                        streamed.stages.end());
        return;
    }
    ASSERT_EQ(streamed.stages.back(), StreamStage::Done);
    ASSERT_EQ(streamed.width, image.Width());
    ASSERT_EQ(streamed.height, image.Height());
    EXPECT_EQ(streamed.hasAlpha, image.PixelBits() == 32);
    const auto bytes = static_cast<std::size_t>(PixelOrderBytes(order));
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = streamed.pixels.data() + static_cast<std::size_t>(y) * streamed.stride;
        for (int x = 0; x < image.Width(); ++x) {
            const Bytes expected = PixelIn(order, image.GetPixel(x, y, 0));
            const Bytes got(row + static_cast<std::size_t>(x) * bytes, row + (static_cast<std::size_t>(x) + 1) * bytes);
            ASSERT_EQ(got, expected) << "pixel " << x << ", " << y;
        }
        const std::uint8_t* padding = row + static_cast<std::size_t>(image.Width()) * bytes;
        ASSERT_EQ(Bytes(padding, padding + StridePadding), Bytes(StridePadding, Untouched)) << "row " << y;
    }
}

void ExpectStreamsAsPicImage(const Bytes& file, const std::vector<const Chunking*>& chunkings,
                             const std::vector<PixelOrder>& orders)
{
    for (const Chunking* chunking : chunkings) {
        for (const PixelOrder order : orders) {
            SCOPED_TRACE(std::string(chunking->name) + " into " + PixelOrderName(order));
            ExpectSameAsPicImage(file, order, Stream(file, order, *chunking));
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

std::vector<const Chunking*> AllChunkings()
{
    std::vector<const Chunking*> all;
    for (const Chunking& chunking : chunkings)
        all.push_back(&chunking);
    return all;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A header and one packet list of `packets` (mask, compression), chained in order.
Bytes HeaderAndPackets(int width, int height, std::initializer_list<PicPacketSpec> packets)
{
    Bytes bytes = PicHeaderFor(width, height);
    std::size_t left = packets.size();
    for (const PicPacketSpec& packet : packets)
        AppendPicPacket(bytes, --left > 0 ? 1 : 0, 8, packet.compression, packet.mask);
    return bytes;
}

// Every channel noise: literal runs of the longest kind, 128 pixels of four channels.
PicPicture NoisePicture(int width, int height)
{
    PicPicture picture(width, height);
    std::uint32_t state = 12345;
    for (std::uint8_t& value : picture.rgba) {
        state = state * 1103515245 + 12345;
        value = static_cast<std::uint8_t>(state >> 23);
    }
    return picture;
}

PicPicture FlatPicture(int width, int height)
{
    PicPicture picture(width, height);
    for (std::size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = static_cast<std::uint8_t>(0x30 + 0x40 * (i % 4));
    return picture;
}

struct Fixture {
    const char* name;
    Bytes file;
};

std::vector<Fixture> Fixtures()
{
    const PicPicture pattern = PatternPicture(150, 5, 7);
    const PicPicture noise = NoisePicture(131, 2);
    const Bytes junk(100, 0xAB);
    const Bytes header = PicHeaderFor(4, 4);
    return {
        {"raw colour", EncodePic(pattern, PicStored, false)},
        {"raw colour and alpha", EncodePic(pattern, PicStored, true)},
        {"run-length colour", EncodePic(pattern, PicMixed, false)},
        {"run-length colour and alpha", EncodePic(pattern, PicMixed, true)},
        {"run-length colour, stored alpha", EncodePic(pattern, {{0xE0, PicMixed}, {0x10, PicStored}})},
        {"four channels in one run-length packet", EncodePic(noise, {{0xF0, PicMixed}})},
        {"four channels in one stored packet", EncodePic(pattern, {{0xF0, PicStored}})},
        {"red, green and blue, then alpha, each alone",
         EncodePic(pattern, {{0x80, PicMixed}, {0x40, PicStored}, {0x20, PicMixed}, {0x10, PicMixed}})},
        {"green and blue only", EncodePic(pattern, {{0x60, PicMixed}})},
        {"red sent twice", EncodePic(pattern, {{0xE0, PicMixed}, {0x80, PicStored}})},
        {"alpha first, then colour", EncodePic(pattern, {{0x10, PicMixed}, {0xE0, PicMixed}})},
        {"long runs", EncodePic(FlatPicture(700, 3), PicMixed, true)},
        {"zero-length long runs",
         Concat({HeaderAndPackets(4, 2, {{0xE0, PicMixed}}),
                 {0x80, 0x00, 0x00, 1, 2, 3, 0x83, 4, 5, 6},
                 {0x80, 0x00, 0x00, 7, 8, 9, 0x01, 10, 11, 12, 13, 14, 15, 0x81, 16, 17, 18}})},
        {"runs past the line's end", Concat({HeaderAndPackets(5, 3, {{0xE0, PicMixed}, {0x10, PicMixed}}),
                                             {0x88, 1, 2, 3, 0x06, 1, 2, 3, 4, 5, 6, 7},  // 9 colour pixels, 7 alpha
                                             {0x01, 9, 9, 9, 8, 8, 8, 0x80, 0x01, 0x00, 7, 7, 7, 0x85, 0x40},
                                             {0x80, 0xFF, 0xFF, 5, 6, 7, 0x7F}})},
        {"trailing junk", Concat({EncodePic(pattern, PicMixed, true), junk})},
        {"no columns", Concat({HeaderAndPackets(0, 4, {{0xE0, PicMixed}}), junk})},
        {"no rows", Concat({HeaderAndPackets(6, 0, {{0xE0, PicMixed}}), junk})},
        {"a packet without channels", Concat({HeaderAndPackets(3, 3, {{0xE0, PicMixed}, {0x0F, PicMixed}}), junk})},
        {"nine chained packets",
         Concat(
             {HeaderAndPackets(
                  2, 2,
                  {{0x80, 0}, {0x40, 0}, {0x20, 0}, {0x10, 0}, {0x80, 0}, {0x40, 0}, {0x20, 0}, {0x10, 0}, {0x80, 0}}),
              junk})},
        {"header cut short", Bytes(header.begin(), header.begin() + 60)},
    };
}

TEST(PicStream, RowsAreThePixelsOfPicImageForEveryFixture)
{
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.name);
        ExpectStreamsAsPicImage(fixture.file, AllChunkings(), {std::begin(allPixelOrders), std::end(allPixelOrders)});
        if (HasFatalFailure())
            return;
    }
}

// Files cut anywhere, in the header, the packet list, inside runs and between them: the
// stream shows what PicImage shows of them.
TEST(PicStream, TruncatedFilesShowWhatPicImageShows)
{
    const PicPicture pattern = PatternPicture(40, 3, 11);
    const Fixture fixtures[] = {
        {"run-length colour and alpha", EncodePic(pattern, PicMixed, true)},
        {"raw colour", EncodePic(pattern, PicStored, false)},
        {"four channels in one run-length packet", EncodePic(NoisePicture(130, 1), {{0xF0, PicMixed}})},
        {"colour in runs, green again stored",
         EncodePic(PatternPicture(9, 3, 2), {{0xE0, PicMixed}, {0x40, PicStored}})},
    };
    const Chunking& bytewise = chunkings[0];
    const Chunking& irregular = chunkings[3];
    for (const Fixture& fixture : fixtures) {
        for (std::size_t cut = 0; cut < fixture.file.size(); ++cut) {
            SCOPED_TRACE(std::string(fixture.name) + ", cut after " + std::to_string(cut) + " bytes");
            const Bytes file(fixture.file.begin(), fixture.file.begin() + static_cast<std::ptrdiff_t>(cut));
            ExpectStreamsAsPicImage(file, {&bytewise, &irregular}, {PixelOrder::Rgba, PixelOrder::Bgr});
            if (HasFatalFailure())
                return;
        }
    }
}

#ifdef SPI_SOURCE_DIR
TEST(PicStream, RowsAreThePixelsOfPicImageForTheSamples)
{
    int files = 0;
    for (const char* folder : {"/samples", "/fuzz/corpus/pic"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(SPI_SOURCE_DIR) + folder)) {
            if (entry.path().extension() != ".pic")
                continue;
            SCOPED_TRACE(entry.path().string());
            ++files;
            ExpectStreamsAsPicImage(ReadAll(entry.path().string()), AllChunkings(),
                                    {std::begin(allPixelOrders), std::end(allPixelOrders)});
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(files, 0) << "no PIC samples found";
}
#endif

// The stages as a host meets them: the size from the header and packet list alone, nothing
// taken until Start, rows written as their bytes come, the bytes after the last row dropped.
TEST(PicStream, GoesThroughItsStagesAsTheBytesCome)
{
    const PicPicture picture = PatternPicture(16, 8, 3);
    const Bytes file = Concat({EncodePic(picture, PicStored, true), Bytes(50, 0xAB)});
    const std::size_t layoutBytes = PicHeaderBytes + 2 * 4;
    const std::size_t rowBytes = 16 * 4;
    PicStream stream;
    EXPECT_EQ(stream.Stage(), StreamStage::Header);
    EXPECT_EQ(stream.Feed(file.data(), 50), 50u);
    EXPECT_EQ(stream.Stage(), StreamStage::Header);
    // The whole file in one call: taken up to the end of the packet list.
    EXPECT_EQ(stream.Feed(file.data() + 50, file.size() - 50), layoutBytes - 50);
    ASSERT_EQ(stream.Stage(), StreamStage::Sized);
    EXPECT_EQ(stream.Width(), 16);
    EXPECT_EQ(stream.Height(), 8);
    EXPECT_TRUE(stream.HasAlpha());
    EXPECT_EQ(stream.Feed(file.data() + layoutBytes, 10), 0u);
    EXPECT_EQ(stream.Stage(), StreamStage::Sized);

    Bytes pixels(16 * 8 * 4, Untouched);
    stream.Start({pixels.data(), 16 * 4, PixelOrder::Rgba});
    EXPECT_EQ(stream.Stage(), StreamStage::Rows);
    EXPECT_EQ(stream.RowsDone(), 0);
    std::size_t at = layoutBytes;
    // A row and a half at a time: each row is written as soon as its last byte is in.
    for (int fed = 0; at < layoutBytes + 8 * rowBytes; ++fed) {
        const std::size_t chunk = std::min(rowBytes * 3 / 2, layoutBytes + 8 * rowBytes - at);
        EXPECT_EQ(stream.Feed(file.data() + at, chunk), chunk);
        at += chunk;
        EXPECT_EQ(stream.RowsDone(), static_cast<int>((at - layoutBytes) / rowBytes));
        EXPECT_EQ(stream.Stage(), stream.RowsDone() == 8 ? StreamStage::Done : StreamStage::Rows);
    }
    // The junk after the last row.
    EXPECT_EQ(stream.Feed(file.data() + at, file.size() - at), file.size() - at);
    EXPECT_EQ(stream.Stage(), StreamStage::Done);
    stream.Finish();
    EXPECT_EQ(stream.Stage(), StreamStage::Done);
    EXPECT_EQ(stream.RowsDone(), 8);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), Bytes(picture.At(0, 0), picture.At(0, 0) + 4));
}

TEST(PicStream, RowsDoneGrowsWhileRunLengthRowsArrive)
{
    const Bytes file = EncodePic(PatternPicture(64, 20, 5), PicMixed, true);
    for (const Chunking& chunking : chunkings) {
        SCOPED_TRACE(chunking.name);
        const Streamed streamed = Stream(file, PixelOrder::Bgra, chunking);
        ASSERT_EQ(streamed.stages.back(), StreamStage::Done);
        const std::vector<int>& done = streamed.rowsDoneAfterEachFeed;
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(done.back(), 20);
        // Small chunks see rows written before the end of the file.
        if (chunking.sizes.front() < 100) {
            EXPECT_TRUE(std::any_of(done.begin(), done.end(), [](int rows) { return rows > 0 && rows < 20; }));
        }
    }
}

TEST(PicStream, StageSequences)
{
    const Bytes good = EncodePic(PatternPicture(5, 3, 1), PicMixed, false);
    struct Case {
        const char* name;
        Bytes file;
        std::vector<StreamStage> stages;
    };
    using S = StreamStage;
    const Case cases[] = {
        {"whole file", good, {S::Header, S::Sized, S::Rows, S::Done}},
        {"cut in the scan lines", Bytes(good.begin(), good.end() - 3), {S::Header, S::Sized, S::Rows, S::Done}},
        {"cut in the header", Bytes(good.begin(), good.begin() + 90), {S::Header, S::Refused}},
        {"cut in the packet list", Bytes(good.begin(), good.begin() + 106), {S::Header, S::Refused}},
        {"empty", {}, {S::Header, S::Refused}},
        {"a packet without channels", HeaderAndPackets(2, 2, {{0x0F, PicMixed}}), {S::Header, S::Refused}},
    };
    for (const Case& c : cases) {
        for (const Chunking& chunking : chunkings) {
            SCOPED_TRACE(std::string(c.name) + ", " + chunking.name);
            EXPECT_EQ(Stream(c.file, PixelOrder::Rgb, chunking).stages, c.stages);
        }
    }
}

TEST(PicStream, FinishBeforeTheSizeRefusesAndLaterBytesAreDropped)
{
    PicStream stream;
    stream.Finish();
    EXPECT_EQ(stream.Stage(), StreamStage::Refused);
    const Bytes more(10, 0);
    EXPECT_EQ(stream.Feed(more.data(), more.size()), more.size());
    EXPECT_EQ(stream.Stage(), StreamStage::Refused);
}

// The host weighs what the picture costs it; the stream answers the bytes bound alone, the one
// PicImage applies beyond the cost rule: 2048 pixels for each byte after the header.
TEST(PicStream, FileCanHoldIsTheBytesBound)
{
    const Bytes file = HeaderAndPackets(4096, 2341, {{0xE0, PicMixed}});
    PicStream stream;
    ASSERT_EQ(stream.Feed(file.data(), file.size()), file.size());
    ASSERT_EQ(stream.Stage(), StreamStage::Sized);
    EXPECT_FALSE(stream.HasAlpha());
    EXPECT_TRUE(stream.FileCanHold(104 + 4682));
    EXPECT_FALSE(stream.FileCanHold(104 + 4681));
    EXPECT_FALSE(stream.FileCanHold(0));
}

}  // namespace
