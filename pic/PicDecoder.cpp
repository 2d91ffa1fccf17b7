#include "pic/PicDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

// Where a channel's values land in a row: red, green and blue fill the triplets at its start
// (pixel x at 3x, 3x + 1, 3x + 2), alpha the width bytes after them (pixel x at 3 x width + x).
struct ChannelPlace {
    std::size_t offset = 0;
    std::size_t step = 0;
};

// How one packet's section of a scan line is laid into the row.
struct Section {
    int channelCount = 0;
    bool mixed = false;
    ChannelPlace places[4];
    // The triplets (0xE0) and the alpha bytes (0x10) are packed in the row as they are in the
    // file, so their pixels go in as block copies; other groupings are placed value by value.
    bool packed = false;
    std::size_t packedStart = 0;
};

Section MakeSection(const PicPacket& packet, std::size_t width)
{
    const std::uint8_t channels[4] = {PicRed, PicGreen, PicBlue, PicAlpha};
    const ChannelPlace places[4] = {{0, 3}, {1, 3}, {2, 3}, {3 * width, 1}};
    Section section;
    section.mixed = packet.MixedRunLength();
    // Values come in mask-bit order, red first, alpha last.
    for (int c = 0; c < 4; ++c) {
        if ((packet.mask & channels[c]) != 0)
            section.places[section.channelCount++] = places[c];
    }
    const std::uint8_t channelMask = packet.mask & PicChannels;
    section.packed = channelMask == (PicRed | PicGreen | PicBlue) || channelMask == PicAlpha;
    section.packedStart = section.places[0].offset;
    return section;
}

// Pixels x to x + count - 1 of the row from `count` stored pixels.
void PutPixels(const Section& section, std::uint8_t* row, std::size_t x, const std::uint8_t* values,
               std::size_t count)
{
    const auto channelCount = static_cast<std::size_t>(section.channelCount);
    if (section.packed) {
        std::memcpy(row + section.packedStart + x * channelCount, values, count * channelCount);
        return;
    }
    for (std::size_t end = x + count; x < end; ++x) {
        for (std::size_t c = 0; c < channelCount; ++c)
            row[section.places[c].offset + section.places[c].step * x] = *values++;
    }
}

// Pixels x to x + count - 1 of the row, all the one stored pixel `value`.
void RepeatPixel(const Section& section, std::uint8_t* row, std::size_t x, const std::uint8_t* value,
                 std::size_t count)
{
    if (section.packed && section.channelCount == 1) {
        std::memset(row + section.packedStart + x, value[0], count);
        return;
    }
    for (std::size_t end = x + count; x < end; ++x) {
        for (int c = 0; c < section.channelCount; ++c)
            row[section.places[c].offset + section.places[c].step * x] = value[c];
    }
}

// Pixels of a section written; not complete when the input ended first.
struct SectionResult {
    std::size_t filled = 0;
    bool complete = false;
};

SectionResult DecodeStored(const Section& section, ByteReader& input, std::uint8_t* row, std::size_t width)
{
    const auto channelCount = static_cast<std::size_t>(section.channelCount);
    const std::size_t there = std::min(width, input.Remaining() / channelCount);
    const std::uint8_t* values = nullptr;
    if (there > 0 && input.Take(there * channelCount, values))
        PutPixels(section, row, 0, values, there);
    return {there, there == width};
}

// A run that reaches past the end of the line is cut at the line's end, but consumes the
// input as its count says, so the next section starts where the file puts it.
SectionResult DecodeMixed(const Section& section, ByteReader& input, std::uint8_t* row, std::size_t width)
{
    const auto channelCount = static_cast<std::size_t>(section.channelCount);
    std::size_t x = 0;  // pixels the runs cover; the last run may carry it past the width
    while (x < width) {
        const std::uint8_t count = input.ReadU8();
        if (input.Overrun())
            return {x, false};
        const std::uint8_t* values = nullptr;
        if (count < 128) {
            const std::size_t length = count + 1u;
            const std::size_t kept = std::min(length, width - x);
            if (!input.Take(length * channelCount, values)) {
                // The file ends inside the run: keep the whole pixels it still holds.
                const std::size_t there = std::min(kept, input.Remaining() / channelCount);
                if (there > 0 && input.Take(there * channelCount, values))
                    PutPixels(section, row, x, values, there);
                return {x + there, false};
            }
            PutPixels(section, row, x, values, kept);
            x += length;
        } else {
            // 128 announces a 16-bit length, which may be 0: the value is consumed, nothing written.
            const std::size_t length = count == 128 ? input.ReadU16Be() : count - 127u;
            if (!input.Take(channelCount, values))
                return {x, false};
            RepeatPixel(section, row, x, values, std::min(length, width - x));
            x += length;
        }
    }
    return {width, true};
}

// A colour packet (0xE0), then optionally an alpha packet (0x10): the usual files, whose
// sections fill each row once, front to back.
bool FillsRowsInOrder(const PicPacketList& list)
{
    const auto channels = [&](int i) { return list.packets[i].mask & PicChannels; };
    const int colour = PicRed | PicGreen | PicBlue;
    return (list.count == 1 && channels(0) == colour) ||
           (list.count == 2 && channels(0) == colour && channels(1) == PicAlpha);
}

int ChannelCount(std::uint8_t mask)
{
    int count = 0;
    for (const std::uint8_t channel : {PicRed, PicGreen, PicBlue, PicAlpha})
        count += (mask & channel) != 0 ? 1 : 0;
    return count;
}

}  // namespace

bool IsPicMagic(const std::uint8_t* firstBytes)
{
    return firstBytes[0] == 0x53 && firstBytes[1] == 0x80 && firstBytes[2] == 0xF6 && firstBytes[3] == 0x34;
}

bool ReadPicHeader(ByteReader& reader, PicHeader& header)
{
    const std::uint8_t* bytes = nullptr;
    if (!reader.Take(PicHeaderBytes, bytes))
        return false;
    header.width = bytes[92] << 8 | bytes[93];
    header.height = bytes[94] << 8 | bytes[95];
    return true;
}

bool PicPacketList::CarriesAlpha() const
{
    for (int i = 0; i < count; ++i) {
        if ((packets[i].mask & PicAlpha) != 0)
            return true;
    }
    return false;
}

bool ReadPacketList(ByteReader& reader, PicPacketList& list)
{
    list.count = 0;
    bool chained = true;
    while (chained) {
        const std::uint8_t* bytes = nullptr;
        if (list.count == PicMaxPackets || !reader.Take(4, bytes))
            return false;
        PicPacket& packet = list.packets[list.count++];
        packet.chained = bytes[0];
        packet.channelSize = bytes[1];
        packet.compression = bytes[2];
        packet.mask = bytes[3];
        packet.channelCount = ChannelCount(packet.mask);
        // A packet without a channel would make every run of it consume nothing for ever.
        if (packet.channelCount == 0)
            return false;
        chained = packet.chained != 0;
    }
    return true;
}

bool PicPixelBytes(int width, int height, std::int32_t& bytes)
{
    if (width < 0 || height < 0)
        return false;
    // 65535 x 65535 x 4 exceeds INT32_MAX. A bitmap row (3 x width raised to a multiple of 4)
    // is never longer than 4 x width, so the bitmap fits whenever this buffer does.
    const std::uint64_t size = std::uint64_t{4} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (size > INT32_MAX)
        return false;
    bytes = static_cast<std::int32_t>(size);
    return true;
}

int DecodePackets(std::uint8_t* destination, const std::uint8_t* source, std::size_t sourceSize, int width,
                  int height)
{
    ByteReader input(source, sourceSize);
    PicPacketList list;
    if (width < 0 || height < 0 || !ReadPacketList(input, list))
        return -1;
    const auto columns = static_cast<std::size_t>(width);
    const std::size_t rowBytes = 4 * columns;
    std::uint8_t* const end = destination + rowBytes * static_cast<std::size_t>(height);
    Section sections[PicMaxPackets];
    for (int p = 0; p < list.count; ++p)
        sections[p] = MakeSection(list.packets[p], columns);

    // Other groupings may leave channels, or whole parts of a row, unwritten: clear it all first.
    const bool inOrder = FillsRowsInOrder(list);
    if (!inOrder && end != destination)
        std::memset(destination, 0, static_cast<std::size_t>(end - destination));

    for (std::uint8_t* row = destination; row != end; row += rowBytes) {
        for (int p = 0; p < list.count; ++p) {
            const Section& section = sections[p];
            const SectionResult result = section.mixed ? DecodeMixed(section, input, row, columns)
                                                       : DecodeStored(section, input, row, columns);
            if (!result.complete) {
                // Scan lines that end early: the picture keeps what arrived, the rest is 0.
                if (inOrder) {
                    std::uint8_t* const next =
                        row + section.packedStart + result.filled * static_cast<std::size_t>(section.channelCount);
                    std::memset(next, 0, static_cast<std::size_t>(end - next));
                }
                return list.count - 1;
            }
        }
        // A file without an alpha packet has alpha 0.
        if (inOrder && list.count == 1)
            std::memset(row + 3 * columns, 0, columns);
    }
    return list.count - 1;
}
