#include "pic/PicDecoder.h"

#include "image/BitmapRows.h"
#include "image/PictureLimit.h"
#include "pic/PicRowWriters.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

PicSection MakeSection(const PicPacket& packet, std::size_t width)
{
    const std::uint8_t channels[4] = {PicRed, PicGreen, PicBlue, PicAlpha};
    const ChannelPlace places[4] = {{0, 3}, {1, 3}, {2, 3}, {3 * width, 1}};
    PicSection section;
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

// Stored pixels go in whole, as many as the input holds, final call or not.
template <class Writer>
PicSectionResult DecodeStored(const Writer& writer, std::size_t channelCount, ByteReader& input, std::size_t width,
                              std::size_t x)
{
    const std::size_t readable = input.Remaining();
    const std::size_t there = std::min(width - x, readable / channelCount);
    const std::uint8_t* values = nullptr;
    if (there > 0 && input.Take(there * channelCount, values))
        writer.Put(x, values, there, readable);
    return {x + there, x + there == width};
}

// A run that reaches past the end of the line is cut at the line's end, but consumes the
// input as its count says, so the next section starts where the file puts it. A run whose
// bytes are not all in is left unread, unless the input is `final`: the file has ended, and a
// literal run keeps the whole pixels it still holds.
template <class Writer>
PicSectionResult DecodeMixed(const Writer& writer, std::size_t channelCount, ByteReader& source, std::size_t width,
                             std::size_t x, bool final)
{
    // A local copy: stores into the row cannot alias its position, which stays in a register.
    ByteReader input = source;
    PicSectionResult result{width, true};
    while (x < width) {  // x: pixels the runs cover; the last run may carry it past the width
        const ByteReader runStart = input;
        const std::uint8_t count = input.ReadU8();
        const std::uint8_t* values = nullptr;
        if (input.Overrun()) {
            input = runStart;
            result = {x, false};
            break;
        }
        if (count < 128) {
            const std::size_t length = count + 1u;
            const std::size_t kept = std::min(length, width - x);
            if (!input.Take(length * channelCount, values)) {
                const std::size_t readable = input.Remaining();
                const std::size_t there = final ? std::min(kept, readable / channelCount) : 0;
                if (there > 0 && input.Take(there * channelCount, values))
                    writer.Put(x, values, there, readable);
                if (!final)
                    input = runStart;
                result = {x + there, false};
                break;
            }
            writer.Put(x, values, kept, length * channelCount + input.Remaining());
            x += length;
        } else {
            // 128 announces a 16-bit length, which may be 0: the value is consumed, nothing written.
            const std::size_t length = count == 128 ? input.ReadU16Be() : count - 127u;
            if (input.Overrun() || !input.Take(channelCount, values)) {
                input = runStart;
                result = {x, false};
                break;
            }
            writer.Repeat(x, values, std::min(length, width - x));
            x += length;
        }
    }
    source = input;
    return result;
}

// One packet's section of a scan line into the row from pixel x on, through the writer made
// for its grouping (`Channels` bytes packed in the row, 0 for any other grouping) and its
// compression. In rows filled in order, runs may write past their end (see RunSlack): what they
// write there is either written again by the runs that follow, or cleared when the input ends
// first.
template <std::size_t Channels, bool Mixed>
PicSectionResult DecodeSection(const PicSection& section, ByteReader& input, std::uint8_t* row, std::size_t width,
                               bool inOrder, std::size_t x, bool final)
{
    const auto channelCount = static_cast<std::size_t>(section.channels.count);
    const auto decode = [&](const auto& writer) {
        if constexpr (Mixed)
            return DecodeMixed(writer, channelCount, input, width, x, final);
        else
            return DecodeStored(writer, channelCount, input, width, x);
    };
    if constexpr (Channels == 0) {
        return decode(ChannelByChannelWriter(section.channels, row));
    } else {
        std::uint8_t* out = row + section.packedStart;
        const std::uint8_t* spanEnd = inOrder ? out + width * Channels : nullptr;
        return decode(BlockWriter<Channels>(out, spanEnd));
    }
}

template <bool Mixed>
PicSectionDecoder SectionDecoderOf(const PicSection& section)
{
    if (!section.packed)
        return DecodeSection<0, Mixed>;
    return section.channels.count == 1 ? DecodeSection<1, Mixed> : DecodeSection<3, Mixed>;
}

// A colour packet (0xE0), then optionally an alpha packet (0x10): the usual files, whose
// sections fill each row once, front to back.
bool SectionsFillRowsInOrder(const PicPacketList& list)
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
// pictures that cost little load whatever their file holds, and beyond that the bound is what
// a picture could cost from a small file: 2048 pixels for each byte after the header. A file
// of 4 KiB then holds at most 3992 x 2048 pixels, which cost about 7 bytes each (4 decoded, 3
// and the row padding in the bitmap), about 57 MB: under the 64 MiB any picture may cost. A
// flat picture spends one 6-byte run a row (10 with alpha), so only one of a single colour
// more than 12288 pixels wide (20480 with alpha) and costing more than 64 MiB is refused.
constexpr std::uint64_t PicMaxPixelsPerByte = 2048;

std::uint64_t PicPictureCost(const PicHeader& header)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    return 4 * pixels + BitmapBytes(header.width, header.height);
}

std::uint64_t PicPixelsFileCanHold(std::int64_t fileBytes)
{
    const std::int64_t scanLineBytes = std::max<std::int64_t>(fileBytes - PicHeaderBytes, 0);
    return static_cast<std::uint64_t>(scanLineBytes) * PicMaxPixelsPerByte;
}

bool PicFileCanHoldPicture(const PicHeader& header, std::int64_t fileBytes)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    return PictureFitsFile(PicPictureCost(header), pixels, PicPixelsFileCanHold(fileBytes));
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

bool ReadPicLayout(const std::uint8_t* bytes, std::size_t size, PicLayout& layout)
{
    ByteReader reader(bytes, size);
    return ReadPicLayout(reader, layout);
}

bool ReadPicLayout(ByteReader& reader, PicLayout& layout)
{
    // The packet list and the size are checked before the pixel buffer is allocated.
    return ReadPicHeader(reader, layout.header) && ReadPacketList(reader, layout.packets) &&
           PicPixelBytes(layout.header.width, layout.header.height, layout.pixelBytes);
}

PicScanLineDecoder::PicScanLineDecoder(const PicPacketList& list, int width)
    : columns(static_cast<std::size_t>(width)), count(list.count), inOrder(SectionsFillRowsInOrder(list))
{
    for (int p = 0; p < list.count; ++p) {
        sections[p] = MakeSection(list.packets[p], columns);
        sections[p].decode =
            sections[p].mixed ? SectionDecoderOf<true>(sections[p]) : SectionDecoderOf<false>(sections[p]);
    }
}

bool PicScanLineDecoder::DecodeRow(std::uint8_t* row, ByteReader& input, bool final)
{
    for (; packet < count; ++packet) {
        const PicSection& section = sections[packet];
        const PicSectionResult result = section.decode(section, input, row, columns, inOrder, x, final);
        x = result.filled;
        if (!result.complete)
            return false;
        x = 0;
    }
    packet = 0;
    return true;
}

std::size_t PicScanLineDecoder::WrittenBytes() const
{
    if (packet == count)
        return 4 * columns;
    const PicSection& section = sections[packet];
    return section.packedStart + x * static_cast<std::size_t>(section.channels.count);
}

void DecodePackets(std::uint8_t* destination, const PicPacketList& list, const std::uint8_t* scanLines,
                   std::size_t size, int width, int height)
{
    ByteReader input(scanLines, size);
    PicScanLineDecoder decoder(list, width);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
    std::uint8_t* const end = destination + rowBytes * static_cast<std::size_t>(height);
    for (std::uint8_t* row = destination; row != end; row += rowBytes) {
        if (!decoder.DecodeRow(row, input, true)) {
            // Scan lines that end early: the picture keeps what arrived, the rest stays 0 but
            // for the bytes the last runs wrote past their end.
            if (decoder.FillsRowsInOrder()) {
                std::uint8_t* const next = row + decoder.WrittenBytes();
                std::memset(next, 0, std::min(static_cast<std::size_t>(end - next), RunSlack));
            }
            return;
        }
    }
}
