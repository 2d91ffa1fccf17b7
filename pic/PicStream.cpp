#include "pic/PicStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The decoded row's triplets are the host's Rgb row as they stand.
void CopyRgbRow(const std::uint8_t* row, std::size_t width, std::uint8_t* out)
{
    std::memcpy(out, row, 3 * width);
}

// Red, green and blue stand in the row as Rgba wants them: each triplet and its alpha byte
// make the pixel, with no turn through the colour word.
void WriteRgbaRow(const std::uint8_t* row, std::size_t width, std::uint8_t* __restrict out)
{
    const std::uint8_t* alpha = row + 3 * width;
    for (std::size_t x = 0; x < width; ++x) {
        // The triplet's fourth byte (the next red, or the first alpha byte) lies in the row.
        std::uint32_t word;
        std::memcpy(&word, row + 3 * x, 4);
        word = (word & 0xFFFFFF) | std::uint32_t{alpha[x]} << 24;
        std::memcpy(out + 4 * x, &word, 4);
    }
}

template <PixelOrder Order>
void WriteRowOf(const std::uint8_t* row, std::size_t width, std::uint8_t* out)
{
    WriteRowAs<Order>(PicPixelRow(row, static_cast<int>(width)), static_cast<int>(width), out);
}

// The writer of every row into a target of `order`, chosen once when the rows start.
PicRowWriter RowWriterFor(PixelOrder order)
{
    if (order == PixelOrder::Rgb)
        return CopyRgbRow;
    if (order == PixelOrder::Rgba)
        return WriteRgbaRow;
    return VisitPixelOrder(order, [](auto chosen) -> PicRowWriter { return WriteRowOf<decltype(chosen)::value>; });
}

std::size_t RowBytes(int width)
{
    return 4 * static_cast<std::size_t>(width);
}

std::unique_ptr<RowStream> NewPicStream()
{
    return std::unique_ptr<RowStream>(new (std::nothrow) PicStream());
}

}  // namespace

const PictureFormat picPictureFormat = {
    "Softimage PIC picture", 4, IsPicMagic, "its magic 53 80 F6 34", NewPicStream, false};

PicStream::~PicStream()
{
    delete[] row;
}

bool PicStream::FileCanHold(std::uint64_t fileBytes) const
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(Width()) * static_cast<std::uint64_t>(Height());
    return pixels <= PicPixelsFileCanHold(static_cast<std::int64_t>(std::min<std::uint64_t>(fileBytes, INT64_MAX)));
}

std::size_t PicStream::Feed(const std::uint8_t* bytes, std::size_t count)
{
    switch (stage) {
    case StreamStage::Header: return FeedLayout(bytes, count);
    case StreamStage::Sized: return 0;
    case StreamStage::Rows: return FeedRows(bytes, count);
    case StreamStage::Done:
    case StreamStage::Refused: return count;
    }
    return count;
}

std::size_t PicStream::HeaderBytesWanted() const
{
    return layoutCount < PicHeaderBytes ? PicHeaderBytes - layoutCount : 4 - (layoutCount - PicHeaderBytes) % 4;
}

// The header whole, then the descriptors one at a time, each read with all before it: the
// stream stops right after the one that ends the list.
std::size_t PicStream::FeedLayout(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t taken = 0;
    while (stage == StreamStage::Header && taken < count) {
        const std::size_t wanted = HeaderBytesWanted();
        const std::size_t step = std::min(wanted, count - taken);
        std::memcpy(layoutBytes + layoutCount, bytes + taken, step);
        layoutCount += step;
        taken += step;
        if (step < wanted)
            break;
        // The list may not reach past PicLayoutMaxBytes: then it is refused without overrunning.
        ByteReader reader(layoutBytes, layoutCount);
        if (ReadPicLayout(reader, layout))
            stage = StreamStage::Sized;
        else if (!reader.Overrun())
            stage = StreamStage::Refused;
    }
    // A refused file's bytes are all taken and dropped.
    return stage == StreamStage::Refused ? count : taken;
}

void PicStream::Start(const RowTarget& rowTarget)
{
    if (stage != StreamStage::Sized)
        return;
    target = rowTarget;
    if (Height() == 0) {
        stage = StreamStage::Done;
        return;
    }
    // Zeroed: a channel that no packet carries reads 0.
    row = new (std::nothrow) std::uint8_t[std::max<std::size_t>(RowBytes(Width()), 1)]();
    if (row == nullptr) {
        stage = StreamStage::Refused;
        return;
    }
    decoder = PicScanLineDecoder(layout.packets, Width());
    writeRow = RowWriterFor(target.order);
    stage = StreamStage::Rows;
    // Rows of no pixels need no bytes.
    DecodeRows(nullptr, 0, false);
}

std::size_t PicStream::FeedRows(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t used = 0;
    if (carryCount > 0) {
        // The carried run completed from the chunk's first bytes, in the carry; the runs after
        // it are then decoded in the chunk itself.
        const std::size_t carried = carryCount;
        const std::size_t topUp = std::min(count, LongestRun - carryCount);
        std::memcpy(carry + carryCount, bytes, topUp);
        carryCount += topUp;
        const std::size_t decoded = DecodeRows(carry, carryCount, false);
        // A carry of LongestRun bytes holds a whole run; until one is complete, no byte of
        // the carry is used and the chunk has all gone into it.
        if (decoded == 0)
            return count;
        used = decoded - carried;
        carryCount = 0;
    }
    if (stage != StreamStage::Rows)
        return count;
    used += DecodeRows(bytes + used, count - used, false);
    // What is left is the start of one run (a part of a pixel, in stored sections).
    if (stage == StreamStage::Rows) {
        carryCount = std::min(count - used, LongestRun);
        std::memcpy(carry, bytes + used, carryCount);
    }
    return count;
}

std::size_t PicStream::DecodeRows(const std::uint8_t* bytes, std::size_t size, bool final)
{
    ByteReader input(bytes, size);
    while (stage == StreamStage::Rows && decoder.DecodeRow(row, input, final))
        EmitRow();
    return size - input.Remaining();
}

void PicStream::EmitRow()
{
    const int width = Width();
    writeRow(row, static_cast<std::size_t>(width), target.Row(rowsDone));
    if (++rowsDone == Height()) {
        stage = StreamStage::Done;
        delete[] row;
        row = nullptr;
        return;
    }
    // The sections of other groupings may leave parts of the next row unwritten.
    if (!decoder.FillsRowsInOrder())
        std::memset(row, 0, RowBytes(width));
}

// The rule of DecodePackets at a short file's end: the row being decoded keeps what came, and
// the rest of the picture is 0.
void PicStream::Finish()
{
    if (stage == StreamStage::Header) {
        stage = StreamStage::Refused;
        return;
    }
    if (stage != StreamStage::Rows)
        return;
    DecodeRows(carry, carryCount, true);
    carryCount = 0;
    if (stage != StreamStage::Rows)
        return;
    // Past what the data wrote, a row filled in order holds the row before it and what runs
    // wrote past their end.
    const std::size_t rowBytes = RowBytes(Width());
    if (decoder.FillsRowsInOrder()) {
        const std::size_t written = decoder.WrittenBytes();
        std::memset(row + written, 0, rowBytes - written);
    }
    EmitRow();
    if (stage != StreamStage::Rows)
        return;
    std::memset(row, 0, rowBytes);
    while (stage == StreamStage::Rows)
        EmitRow();
}

void PicStream::Restart()
{
    if (stage == StreamStage::Header || stage == StreamStage::Refused)
        return;
    delete[] row;
    row = nullptr;
    rowsDone = 0;
    carryCount = 0;
    stage = StreamStage::Sized;
}
