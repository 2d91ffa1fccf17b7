#include "pic/PicDecoder.h"

#include "image/PictureLimit.h"
#include "pic/PicRowWriters.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

// How one packet's section of a scan line is laid into the row.
struct Section {
    bool mixed = false;
    ChannelPlaces channels;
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
            section.channels.places[section.channels.count++] = places[c];
    }
    const std::uint8_t channelMask = packet.mask & PicChannels;
    section.packed = channelMask == (PicRed | PicGreen | PicBlue) || channelMask == PicAlpha;
    section.packedStart = section.channels.places[0].offset;
    return section;
}

// Pixels of a section written; not complete when the input ended first.
struct SectionResult {
    std::size_t filled = 0;
    bool complete = false;
};

template <class Writer>
SectionResult DecodeStored(const Writer& writer, std::size_t channelCount, ByteReader& input, std::size_t width)
{
    const std::size_t readable = input.Remaining();
    const std::size_t there = std::min(width, readable / channelCount);
    const std::uint8_t* values = nullptr;
    if (there > 0 && input.Take(there * channelCount, values))
        writer.Put(0, values, there, readable);
    return {there, there == width};
}

// A run that reaches past the end of the line is cut at the line's end, but consumes the
// input as its count says, so the next section starts where the file puts it.
template <class Writer>
SectionResult DecodeMixed(const Writer& writer, std::size_t channelCount, ByteReader& input, std::size_t width)
{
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
                const std::size_t readable = input.Remaining();
                const std::size_t there = std::min(kept, readable / channelCount);
                if (there > 0 && input.Take(there * channelCount, values))
                    writer.Put(x, values, there, readable);
                return {x + there, false};
            }
            writer.Put(x, values, kept, length * channelCount + input.Remaining());
            x += length;
        } else {
            // 128 announces a 16-bit length, which may be 0: the value is consumed, nothing written.
            const std::size_t length = count == 128 ? input.ReadU16Be() : count - 127u;
            if (!input.Take(channelCount, values))
                return {x, false};
            writer.Repeat(x, values, std::min(length, width - x));
            x += length;
        }
    }
    return {width, true};
}

template <class Writer>
SectionResult DecodeSectionWith(const Writer& writer, const Section& section, ByteReader& input, std::size_t width)
{
    const auto channelCount = static_cast<std::size_t>(section.channels.count);
    return section.mixed ? DecodeMixed(writer, channelCount, input, width)
                         : DecodeStored(writer, channelCount, input, width);
}

// One packet's section of a scan line into the row, through the writer made for its grouping.
// In rows filled in order, runs may write past their end (see RunSlack): what they write
// there is either written again by the runs that follow, or cleared when the input ends first.
SectionResult DecodeSection(const Section& section, ByteReader& input, std::uint8_t* row, std::size_t width,
                            bool inOrder)
{
    if (section.packed) {
        const auto channelCount = static_cast<std::size_t>(section.channels.count);
        std::uint8_t* out = row + section.packedStart;
        const std::uint8_t* spanEnd = inOrder ? out + width * channelCount : nullptr;
        return channelCount == 1 ? DecodeSectionWith(PackedWriter<1>(out, spanEnd), section, input, width)
                                 : DecodeSectionWith(PackedWriter<3>(out, spanEnd), section, input, width);
    }
    return DecodeSectionWith(PlacedWriter(section.channels, row), section, input, width);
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
    return LoadU32Be(firstBytes) == 0x5380F634;
}

bool ReadPicHeader(ByteReader& reader, PicHeader& header)
{
    const std::uint8_t* bytes = nullptr;
    if (!reader.Take(PicHeaderBytes, bytes))
        return false;
    header.width = LoadU16Be(bytes + 92);
    header.height = LoadU16Be(bytes + 94);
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

// Run-length packets can stand for very many pixels a byte (a 3-byte long run, 65535), so
// the bound is what a picture may cost rather than what its bytes could encode: the export
// takes about 7 bytes a pixel (4 decoded, 3 in the bitmap), and a file of 4 KiB must never cost
// more than 64 MiB. 2048 pixels for each byte after the header gives 3992 x 2048 x 7, about
// 57 MB. A flat picture spends one 6-byte run a row (10 with alpha), so only one of a single
// colour more than 12288 pixels wide (20480 with alpha) reaches the bound; a flat 4096 x 4096
// one has about 410 pixels a byte.
constexpr std::uint64_t PicMostPixelsPerByte = 2048;

bool PicFileCanHoldPicture(const PicHeader& header, std::int64_t fileBytes)
{
    const std::int64_t scanLineBytes = std::max<std::int64_t>(fileBytes - PicHeaderBytes, 0);
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    return PictureFitsFile(pixels, static_cast<std::uint64_t>(scanLineBytes) * PicMostPixelsPerByte);
}

bool PicPixelBytes(int width, int height, std::int32_t& bytes)
{
    if (width < 0 || height < 0)
        return false;
    // 65535 x 65535 x 4 exceeds INT32_MAX. A bitmap row (3 x width raised to a multiple of 4)
    // is never longer than 4 x width, so the bitmap fits whenever this buffer does.
    const std::uint64_t size =
        std::uint64_t{4} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (size > INT32_MAX)
        return false;
    bytes = static_cast<std::int32_t>(size);
    return true;
}

bool ReadPicLayout(const std::uint8_t* bytes, std::size_t size, std::int64_t fileBytes, PicLayout& layout)
{
    ByteReader reader(bytes, size);
    // The packet list is checked before the pixel buffer is allocated; so is the size, and so
    // is whether the file could stand for a picture that large.
    return ReadPicHeader(reader, layout.header) && ReadPacketList(reader, layout.packets) &&
           PicFileCanHoldPicture(layout.header, fileBytes) &&
           PicPixelBytes(layout.header.width, layout.header.height, layout.pixelBytes);
}

void DecodePackets(std::uint8_t* destination, const PicPacketList& list, const std::uint8_t* scanLines,
                   std::size_t size, int width, int height, bool destinationZeroed)
{
    ByteReader input(scanLines, size);
    const auto columns = static_cast<std::size_t>(width);
    const std::size_t rowBytes = 4 * columns;
    std::uint8_t* const end = destination + rowBytes * static_cast<std::size_t>(height);
    Section sections[PicMaxPackets];
    for (int p = 0; p < list.count; ++p)
        sections[p] = MakeSection(list.packets[p], columns);

    // Other groupings may leave channels, or whole parts of a row, unwritten: clear it all first.
    const bool inOrder = FillsRowsInOrder(list);
    if (!destinationZeroed && !inOrder && end != destination)
        std::memset(destination, 0, static_cast<std::size_t>(end - destination));

    for (std::uint8_t* row = destination; row != end; row += rowBytes) {
        for (int p = 0; p < list.count; ++p) {
            const Section& section = sections[p];
            const SectionResult result = DecodeSection(section, input, row, columns, inOrder);
            if (!result.complete) {
                // Scan lines that end early: the picture keeps what arrived, the rest is 0. In a
                // zeroed destination only the bytes the last runs wrote past their end are not.
                if (inOrder) {
                    std::uint8_t* const next =
                        row + section.packedStart + result.filled * static_cast<std::size_t>(section.channels.count);
                    const auto rest = static_cast<std::size_t>(end - next);
                    std::memset(next, 0, destinationZeroed ? std::min(rest, RunSlack) : rest);
                }
                return;
            }
        }
        // A file without an alpha packet has alpha 0.
        if (inOrder && list.count == 1 && !destinationZeroed)
            std::memset(row + 3 * columns, 0, columns);
    }
}
