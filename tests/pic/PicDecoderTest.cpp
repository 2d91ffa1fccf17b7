#include "pic/PicDecoder.h"
#include "PicEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

Bytes PacketList(std::initializer_list<PicPacketSpec> packets)
{
    Bytes bytes;
    std::size_t left = packets.size();
    for (const PicPacketSpec& packet : packets)
        AppendPicPacket(bytes, --left > 0 ? 1 : 0, 8, packet.compression, packet.mask);
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Repeat(const Bytes& pixel, int count)
{
    Bytes all;
    for (int i = 0; i < count; ++i)
        all.insert(all.end(), pixel.begin(), pixel.end());
    return all;
}

Bytes Sequence(int count, int first = 1)
{
    Bytes all;
    for (int i = 0; i < count; ++i)
        all.push_back(static_cast<std::uint8_t>(first + i));
    return all;
}

struct Decoded {
    int result = -100;
    Bytes pixels;
};

// The packet list and the scan lines behind it, each in a buffer of exactly its size, so a read
// past either is a sanitizer report. The result is the number of packets minus one, or -1 for
// a refused list. The scan lines are decoded into a zeroed buffer, as PicImage's AllocBlock
// hands one out.
Decoded Decode(const Bytes& source, int width, int height)
{
    Decoded decoded;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    decoded.pixels.assign(size, 0);
    const std::size_t mostListBytes = std::min<std::size_t>(source.size(), 4 * PicMaxPackets);
    const Bytes listBytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(mostListBytes));
    ByteReader reader(listBytes.data(), listBytes.size());
    PicPacketList list;
    if (!ReadPacketList(reader, list)) {
        decoded.result = -1;
        return decoded;
    }
    decoded.result = list.count - 1;
    const Bytes scanLines(source.begin() + 4 * list.count, source.end());
    DecodePackets(decoded.pixels.data(), list, scanLines.data(), scanLines.size(), width, height);
    return decoded;
}

// The packet list and scan lines of an encoded file.
Bytes AfterHeader(const Bytes& file)
{
    return Bytes(file.begin() + PicHeaderBytes, file.end());
}

// The pixel buffer a picture decodes to when the packets carry the channels in `carried`:
// triplets, then the row's alpha bytes; a channel no packet carries is 0.
Bytes ExpectedRows(const PicPicture& picture, std::uint8_t carried)
{
    const auto width = static_cast<std::size_t>(picture.width);
    Bytes rows(width * static_cast<std::size_t>(picture.height) * 4, 0);
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = picture.At(x, y);
            std::uint8_t* places[4] = {row + 3 * x, row + 3 * x + 1, row + 3 * x + 2, row + 3 * width + x};
            for (int c = 0; c < 4; ++c)
                *places[c] = (carried & (0x80 >> c)) != 0 ? pixel[c] : 0;
        }
    }
    return rows;
}

// Stretches of 1 to 16 equal pixels (the runs that are written as fixed-size blocks reaching
// past their end), colour and alpha changing on their own schedules.
PicPicture ShortRunsPicture(int width, int height)
{
    PicPicture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int c = 0; c < 4; ++c) {
            int stretch = y + c;
            for (int x = 0; x < width; ++stretch) {
                const int length = 1 + (stretch * 5 + c) % 16;
                for (int end = std::min(width, x + length); x < end; ++x)
                    picture.At(x, y)[c] = static_cast<std::uint8_t>(stretch * 37 + c);
            }
        }
    }
    return picture;
}

// Each case is one scan line of width pixels: a colour section in mixed runs as given, then
// an alpha section of one long run of 0xAA. The alpha comes out right only when the colour
// section consumed exactly the bytes its runs announce.
TEST(PicDecodePackets, CountBytes)
{
    struct Case {
        const char* name;
        int width;
        Bytes colourRuns;
        Bytes triplets;
    };
    const Bytes rgb = {0x10, 0x20, 0x30};
    const Case cases[] = {
        {"0x00: one literal pixel", 1, {0x00, 0x10, 0x20, 0x30}, rgb},
        {"0x7F: 128 literal pixels", 128, Concat({{0x7F}, Sequence(384)}), Sequence(384)},
        {"0x81: a value twice", 2, {0x81, 0x10, 0x20, 0x30}, Repeat(rgb, 2)},
        {"0xFF: a value 128 times", 128, {0xFF, 0x10, 0x20, 0x30}, Repeat(rgb, 128)},
        {"0x80 0x01 0x2C: a value 300 times", 300, {0x80, 0x01, 0x2C, 0x10, 0x20, 0x30}, Repeat(rgb, 300)},
        {"0x80 0x00 0x00: values consumed, nothing written",
         1,
         {0x80, 0x00, 0x00, 0x99, 0x99, 0x99, 0x00, 0x10, 0x20, 0x30},
         rgb},
        {"runs one after another",
         5,
         {0x01, 1, 2, 3, 4, 5, 6, 0x82, 7, 8, 9},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 7, 8, 9}},
        {"short repeat cut at the line's end", 3, {0xFF, 0x10, 0x20, 0x30}, Repeat(rgb, 3)},
        {"long repeat cut at the line's end", 2, {0x80, 0xFF, 0xFF, 0x10, 0x20, 0x30}, Repeat(rgb, 2)},
        {"literal cut at the line's end consumes all its values", 2, Concat({{0x02}, Sequence(9)}), Sequence(6)},
        {"repeat after a cut literal", 4, Concat({{0x01}, Sequence(6), {0x83, 0x10, 0x20, 0x30}}),
         Concat({Sequence(6), Repeat(rgb, 2)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes alphaRun = {0x80, static_cast<std::uint8_t>(c.width >> 8), static_cast<std::uint8_t>(c.width),
                                0xAA};
        const Bytes source = Concat({PacketList({{0xE0, PicMixed}, {0x10, PicMixed}}), c.colourRuns, alphaRun});
        const Decoded decoded = Decode(source, c.width, 1);
        EXPECT_EQ(decoded.result, 1);
        EXPECT_EQ(decoded.pixels, Concat({c.triplets, Bytes(static_cast<std::size_t>(c.width), 0xAA)}));
    }
}

TEST(PicDecodePackets, CompressionTypes)
{
    // Only bit 1 of the type counts: 1 is stored like 0, 3 is mixed like 2.
    const PicPicture picture = PatternPicture(7, 3, 1);
    for (const std::uint8_t type : std::initializer_list<std::uint8_t>{0, 1, 2, 3}) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(type) + (alpha ? " with alpha" : ""));
            const Decoded decoded = Decode(AfterHeader(EncodePic(picture, type, alpha)), picture.width, picture.height);
            EXPECT_EQ(decoded.result, alpha ? 1 : 0);
            EXPECT_EQ(decoded.pixels, ExpectedRows(picture, alpha ? 0xF0 : 0xE0));
        }
    }
}

// Short runs are written as blocks that may reach past the run into the rest of the section;
// near the row's end there is no room for that. At any width the rows hold exactly the
// picture, and a file without alpha keeps alpha 0.
TEST(PicDecodePackets, RunsEndingNearTheRowEnd)
{
    for (const int width : {1, 15, 16, 17, 31, 48, 49, 100}) {
        const PicPicture pictures[] = {PatternPicture(width, 6, static_cast<std::uint32_t>(width)),
                                       ShortRunsPicture(width, 6)};
        for (const PicPicture& picture : pictures) {
            for (const bool alpha : {false, true}) {
                SCOPED_TRACE("width " + std::to_string(width) + (alpha ? " with alpha" : ""));
                const Decoded decoded = Decode(AfterHeader(EncodePic(picture, PicMixed, alpha)), width, picture.height);
                EXPECT_EQ(decoded.pixels, ExpectedRows(picture, alpha ? 0xF0 : 0xE0));
            }
        }
    }
}

TEST(PicDecodePackets, StoredColourLineIsItsBytesThenZeroAlpha)
{
    const Bytes source = Concat({PacketList({{0xE0, PicStored}}), Sequence(6), Sequence(6, 20)});
    const Decoded decoded = Decode(source, 2, 2);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.pixels, Concat({Sequence(6), {0, 0}, Sequence(6, 20), {0, 0}}));
}

// Every channel value lands where its mask bit puts it, in whatever packet it comes; channels
// that no packet carries stay 0.
TEST(PicDecodePackets, ChannelGroupings)
{
    struct Case {
        const char* name;
        std::vector<PicPacketSpec> packets;
        int result;
        std::uint8_t carried;
    };
    const Case cases[] = {
        {"colour", {{0xE0, PicMixed}}, 0, 0xE0},
        {"colour, then alpha", {{0xE0, PicStored}, {0x10, PicMixed}}, 1, 0xF0},
        {"low mask bits ignored", {{0xEF, PicMixed}, {0x1F, PicStored}}, 1, 0xF0},
        {"all four channels in one packet", {{0xF0, PicMixed}}, 0, 0xF0},
        {"alpha, then colour", {{0x10, PicStored}, {0xE0, PicMixed}}, 1, 0xF0},
        {"three packets", {{0x80, PicMixed}, {0x60, PicStored}, {0x10, PicMixed}}, 2, 0xF0},
        {"red and alpha only", {{0x90, PicStored}}, 0, 0x90},
        {"alpha only", {{0x10, PicMixed}}, 0, 0x10},
    };
    const PicPicture picture = PatternPicture(9, 4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(AfterHeader(EncodePic(picture, c.packets)), picture.width, picture.height);
        EXPECT_EQ(decoded.result, c.result);
        EXPECT_EQ(decoded.pixels, ExpectedRows(picture, c.carried));
    }
}

TEST(PicDecodePackets, RefusedPacketLists)
{
    struct Case {
        const char* name;
        Bytes source;
    };
    Bytes nine;
    for (int i = 0; i < 9; ++i)
        AppendPicPacket(nine, i < 8 ? 1 : 0, 8, PicStored, 0x10);
    const Case cases[] = {
        {"no bytes", {}},
        {"cut inside a descriptor", {0x00, 0x08, 0x02}},
        {"chained to a descriptor that is not there", {0x01, 0x08, 0x02, 0xE0}},
        {"nine descriptors", Concat({nine, Bytes(64, 0)})},
        {"a packet without a channel", Concat({PacketList({{0xE0, PicStored}, {0x0F, PicStored}}), Bytes(64, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(c.source, 2, 2);
        EXPECT_EQ(decoded.result, -1);
        EXPECT_EQ(decoded.pixels, Bytes(16, 0));
    }

    Bytes eight;
    for (int i = 0; i < 8; ++i)
        AppendPicPacket(eight, i < 7 ? 1 : 0, 8, PicStored, 0x10);
    EXPECT_EQ(Decode(Concat({eight, Bytes(32, 0)}), 2, 2).result, 7);
}

// Only the packet list is read when there are no scan lines or no pixels in them; the source
// ends right after it.
TEST(PicDecodePackets, EmptyPictures)
{
    const Bytes oneList = PacketList({{0xE0, PicMixed}});
    const Bytes twoLists = PacketList({{0xE0, PicMixed}, {0x10, PicStored}});
    EXPECT_EQ(Decode(oneList, 5, 0).result, 0);
    EXPECT_EQ(Decode(twoLists, 5, 0).result, 1);
    EXPECT_EQ(Decode(oneList, 0, 5).result, 0);
    EXPECT_EQ(Decode(twoLists, 0, 5).result, 1);
}

// Scan lines that end anywhere: what arrived is kept, every other byte is 0, and nothing is
// read past the end. Files whose sections fill the rows in order keep a prefix of the rows.
TEST(PicDecodePackets, ScanLinesEndingEarly)
{
    struct Case {
        const char* name;
        std::vector<PicPacketSpec> packets;
        bool inOrder;
        bool shortRuns;
    };
    const Case cases[] = {
        {"stored colour", {{0xE0, PicStored}}, true, false},
        {"mixed colour and alpha", {{0xE0, PicMixed}, {0x10, PicMixed}}, true, false},
        {"stored colour, mixed alpha", {{0xE0, PicStored}, {0x10, PicMixed}}, true, false},
        {"four channels in mixed runs", {{0xF0, PicMixed}}, false, false},
        {"short runs of colour", {{0xE0, PicMixed}}, true, true},
        {"short runs of colour and alpha", {{0xE0, PicMixed}, {0x10, PicMixed}}, true, true},
    };
    const PicPicture patterns = PatternPicture(150, 3, 3);
    const PicPicture shortRuns = ShortRunsPicture(70, 2);
    for (const Case& c : cases) {
        const PicPicture& picture = c.shortRuns ? shortRuns : patterns;
        const Bytes source = AfterHeader(EncodePic(picture, c.packets));
        const Bytes full = Decode(source, picture.width, picture.height).pixels;
        const std::size_t listBytes = 4 * c.packets.size();
        for (std::size_t cut = listBytes; cut < source.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut after " + std::to_string(cut) + " bytes");
            const Decoded decoded = Decode(Bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(cut)),
                                           picture.width, picture.height);
            ASSERT_EQ(decoded.result, static_cast<int>(c.packets.size()) - 1);
            std::size_t firstDifference = 0;
            while (firstDifference < full.size() && decoded.pixels[firstDifference] == full[firstDifference])
                ++firstDifference;
            for (std::size_t i = firstDifference; i < full.size(); ++i) {
                const std::uint8_t value = decoded.pixels[i];
                ASSERT_TRUE(c.inOrder ? value == 0 : value == 0 || value == full[i]) << "byte " << i;
            }
        }
    }
}

TEST(PicPixelBytes, LimitsTheBufferToASigned32BitSize)
{
    struct Case {
        int width;
        int height;
        bool fits;
        std::int32_t bytes;
    };
    const Case cases[] = {
        {0, 0, true, 0},          {1, 1, true, 4},          {65535, 1, true, 262140}, {16384, 32767, true, 2147418112},
        {32768, 16384, false, 0},  // exactly 2^31
        {65535, 8193, false, 0},  {65535, 65535, false, 0}, {-1, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::int32_t bytes = -1;
        EXPECT_EQ(PicPixelBytes(c.width, c.height, bytes), c.fits);
        if (c.fits) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

}  // namespace
