#include "zit/ZitStream.h"

#include "zit/ZitFormats.h"

#include <algorithm>
#include <cstring>
#include <new>

std::size_t ZitStream::Feed(const std::uint8_t* bytes, std::size_t count)
{
    switch (stage) {
    case StreamStage::Header: return TakeHeader(bytes, count);
    case StreamStage::Sized: return 0;
    case StreamStage::Rows: TakeRows(bytes, count); break;
    case StreamStage::Done:
    case StreamStage::Refused: break;
    }
    position += count;
    return count;
}

std::size_t ZitStream::TakeHeader(const std::uint8_t* bytes, std::size_t count)
{
    const std::size_t taken = std::min(count, ZitHeaderBytes - headerArrived);
    if (taken != 0)
        std::memcpy(headerBytes + headerArrived, bytes, taken);
    headerArrived += taken;
    position += taken;
    if (headerArrived < ZitHeaderBytes)
        return taken;
    header = ZitHeader::Parse(headerBytes);
    // The image refuses the same headers, before it takes any block.
    if (!header.BlocksFit()) {
        stage = StreamStage::Refused;
        position += count - taken;
        return count;
    }
    paletteEnd = ZitHeaderBytes + static_cast<std::uint64_t>(header.PaletteSize());
    const int colorBytes = header.BytesPerColor();
    if (header.IsPalettized() && colorBytes >= 1 && colorBytes <= 4)
        paletteWanted = static_cast<std::size_t>(std::min<int>(header.paletteCount, 256) * colorBytes);
    ChooseLevel(0);
    stage = StreamStage::Sized;
    return taken;
}

bool ZitStream::HasAlpha() const
{
    return ColorLayoutHasAlpha(header.BytesPerColor() * 8, header.ColorKind());
}

bool ZitStream::FileCanHold(std::uint64_t fileBytes) const
{
    const auto bytes = static_cast<std::int64_t>(std::min<std::uint64_t>(fileBytes, INT64_MAX));
    return static_cast<std::uint64_t>(header.width) * header.height <= header.PixelsFileCanHold(bytes);
}

void ZitStream::ChooseLevel(int chosen)
{
    const int bits = header.PixelBits();
    level = chosen;
    if (chosen == 0) {
        // Read up to the end of the pixel block, as the image reads level 0.
        rows = ZitLevel(nullptr, header.PixelBlockSize(), header.width, header.height, bits, ZitRows::StartOnBytes);
        levelStart = paletteEnd;
        return;
    }
    int width = 0;
    int height = 0;
    std::int64_t start = 0;
    std::int64_t size = 0;
    header.StoredLevel(chosen, width, height, start, size);
    rows = ZitLevel(nullptr, size, width, height, bits, ZitRows::Packed);
    levelStart = paletteEnd + static_cast<std::uint64_t>(start);
}

void ZitStream::Request(int width, int height)
{
    if (stage != StreamStage::Sized)
        return;
    // The chain of a code outside the table has no writer, so no reading of its own: such a
    // texture shows level 0 only.
    int chosen = 0;
    if (header.HasMipmaps() && FindZitFormat(header.format) != nullptr) {
        for (int candidate = 1; candidate < header.LevelCount(); ++candidate) {
            int levelWidth = 0;
            int levelHeight = 0;
            std::int64_t start = 0;
            std::int64_t size = 0;
            // Levels shrink as they go: the last one large enough is the smallest.
            if (header.StoredLevel(candidate, levelWidth, levelHeight, start, size) && levelWidth >= width &&
                levelHeight >= height)
                chosen = candidate;
        }
    }
    ChooseLevel(chosen);
}

void ZitStream::Start(const RowTarget& rowTarget)
{
    if (stage != StreamStage::Sized)
        return;
    // A row's bytes, and the byte a packed 4-bit row may begin in the middle of.
    const std::int64_t rowBits = static_cast<std::int64_t>(rows.Width()) * header.PixelBits();
    pendingCapacity = static_cast<std::size_t>((rowBits + 15) / 8);
    pending.reset(new (std::nothrow) std::uint8_t[pendingCapacity]);
    if (pending == nullptr) {
        stage = StreamStage::Refused;
        return;
    }
    target = rowTarget;
    stage = StreamStage::Rows;
    // Rows that need no byte (past the pixel block) are written now, when the palette is in.
    TakeRows(nullptr, 0);
}

void ZitStream::TakePalette(const std::uint8_t* bytes, std::size_t count)
{
    const std::uint64_t from = std::max<std::uint64_t>(position, ZitHeaderBytes);
    const std::uint64_t to = std::min<std::uint64_t>(position + count, ZitHeaderBytes + paletteWanted);
    if (from < to)
        std::memcpy(palette + (from - ZitHeaderBytes), bytes + (from - position), static_cast<std::size_t>(to - from));
}

void ZitStream::CompletePalette()
{
    // Entries that never arrived are 0, as in the image's zero-filled block.
    ZitPaletteColors(header, palette, static_cast<std::int64_t>(paletteWanted), paletteColors);
    for (std::uint32_t& color : paletteColors)
        color = ShownColor(color, header.BytesPerColor() * 8, header.ColorKind());
    paletteDone = true;
}

std::uint64_t ZitStream::RowFirstByte(int y) const
{
    return levelStart + static_cast<std::uint64_t>(rows.RowBit(y) >> 3);
}

std::uint64_t ZitStream::RowEndByte(int y, int inBounds) const
{
    const std::int64_t endBit = rows.RowBit(y) + static_cast<std::int64_t>(inBounds) * header.PixelBits();
    return levelStart + static_cast<std::uint64_t>((endBit + 7) >> 3);
}

void ZitStream::AppendPending(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return;
    std::memcpy(pending.get() + pendingCount, bytes, count);
    pendingCount += count;
}

void ZitStream::WriteNextRow(int inBounds, const std::uint8_t* first)
{
    const int y = rowsDone;
    const ZitRow row = inBounds == 0 ? ZitRow{} : rows.RowAt(y, inBounds, first);
    VisitZitPixels<ZitColors::Shown>(header, rows, paletteColors, [&](const auto& pixels) {
        WriteRow(target.order, pixels.RowOf(row), rows.Width(), target.Row(y));
    });
    ++rowsDone;
}

void ZitStream::TakeRows(const std::uint8_t* bytes, std::size_t count)
{
    const std::uint64_t chunkStart = position;
    const std::uint64_t chunkEnd = position + count;
    if (!paletteDone) {
        TakePalette(bytes, count);
        if (chunkEnd < paletteEnd)
            return;
        CompletePalette();
    }
    // Invariant: pending holds the file's bytes from row rowsDone's first byte up to chunkStart
    // (none when the row begins in this chunk or later).
    while (rowsDone < rows.Height()) {
        const int y = rowsDone;
        const int inBounds = rows.RowInBounds(y);
        if (inBounds == 0) {
            WriteNextRow(0, nullptr);
            continue;
        }
        const std::uint64_t first = RowFirstByte(y);
        const std::uint64_t end = RowEndByte(y, inBounds);
        if (end > chunkEnd) {
            // The row goes on in a later chunk: keep what this one holds of it.
            if (first < chunkEnd) {
                const std::uint64_t from = std::max(first, chunkStart);
                AppendPending(bytes + (from - chunkStart), static_cast<std::size_t>(chunkEnd - from));
            }
            return;
        }
        if (pendingCount == 0) {
            WriteNextRow(inBounds, bytes + (first - chunkStart));
            continue;
        }
        AppendPending(bytes, static_cast<std::size_t>(end - chunkStart));
        WriteNextRow(inBounds, pending.get());
        // The next row begins no earlier than this one's last byte (at 4 bits it may share
        // it), which lies in this chunk: nothing before the chunk is needed any more.
        pendingCount = 0;
    }
    // The rest of the file (the rest of the chain, anything after it) is dropped.
    pending.reset();
    pendingCount = 0;
    stage = StreamStage::Done;
}

void ZitStream::Finish()
{
    if (stage == StreamStage::Header)
        stage = StreamStage::Refused;
    if (stage != StreamStage::Rows)
        return;
    // What the image shows of a short file: its blocks zero past the file's end.
    if (!paletteDone)
        CompletePalette();
    if (pendingCount != 0) {
        const int inBounds = rows.RowInBounds(rowsDone);
        const auto rowBytes = static_cast<std::size_t>(RowEndByte(rowsDone, inBounds) - RowFirstByte(rowsDone));
        std::memset(pending.get() + pendingCount, 0, rowBytes - pendingCount);
        WriteNextRow(inBounds, pending.get());
    }
    while (rowsDone < rows.Height())
        WriteNextRow(0, nullptr);
    pending.reset();
    pendingCount = 0;
    stage = StreamStage::Done;
}
