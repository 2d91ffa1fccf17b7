#include "zit/ZitStream.h"

#include "image/ColorCodec.h"
#include "zit/ZitFormats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

std::unique_ptr<RowStream> NewZitStream()
{
    return std::unique_ptr<RowStream>(new (std::nothrow) ZitStream());
}

// Entry i is i: read through it, a palettized level gives its indices.
constexpr std::array<std::uint32_t, 256> MakeIndexValues()
{
    std::array<std::uint32_t, 256> values{};
    for (std::uint32_t index = 0; index < values.size(); ++index)
        values[index] = index;
    return values;
}
constexpr std::array<std::uint32_t, 256> indexValues = MakeIndexValues();

}  // namespace

template <class Pixels, PixelOrder Order, bool Sampled>
void ZitRowWriter::WriteAs(const ZitRowWriter& writer, const ZitRow& row, std::uint8_t* out)
{
    // A copy that belongs to the pixel loop, which no store into the host's row can reach.
    const Pixels view = *std::launder(reinterpret_cast<const Pixels*>(writer.pixels));
    if constexpr (Sampled)
        WriteRowAs<Order>(NearestRow(view.RowOf(row), writer.fromWidth, writer.width), writer.width, out);
    else
        WriteRowAs<Order>(view.RowOf(row), writer.width, out);
}

void ZitRowWriter::CopyIndices(const ZitRowWriter& writer, const ZitRow& row, std::uint8_t* out)
{
    // A pixel past the block is entry 0.
    if (row.inBounds > 0)
        std::memcpy(out, row.bytes, static_cast<std::size_t>(row.inBounds));
    std::memset(out + row.inBounds, 0, static_cast<std::size_t>(writer.width - row.inBounds));
}

// Defined after the functions whose addresses it takes: clang 14 leaves them uninstantiated else.
void ZitRowWriter::Choose(const ZitHeader& header, const ZitLevel& level, const std::uint32_t* colors, PixelOrder order,
                          int rowsWidth)
{
    fromWidth = level.Width();
    width = rowsWidth;
    // 8-bit indices are the row's bytes as stored.
    if (order == PixelOrder::Index8 && header.IsPalettized() && header.PixelBits() == 8 && width == fromWidth) {
        write = CopyIndices;
        return;
    }
    VisitZitPixels<ZitColors::Shown>(header, level, colors, [&](const auto& view) {
        using Pixels = std::remove_cvref_t<decltype(view)>;
        static_assert(sizeof(Pixels) <= sizeof pixels && alignof(Pixels) <= alignof(std::max_align_t));
        static_assert(std::is_trivially_copyable_v<Pixels> && std::is_trivially_destructible_v<Pixels>);
        new (pixels) Pixels(view);
        const bool sampled = width != fromWidth;
        write = VisitPixelOrder(order, [sampled](auto chosen) -> WriteFunction {
            return sampled ? &WriteAs<Pixels, decltype(chosen)::value, true>
                           : &WriteAs<Pixels, decltype(chosen)::value, false>;
        });
    });
}

const PictureFormat zitPictureFormat = {"ZIT texture", 2, IsZitMagic, "\"ZT\"", NewZitStream, true};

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

std::optional<unsigned> ZitStream::CodeWithoutCodec() const
{
    const bool colors = FindColorLayout(header.BytesPerColor() * 8, header.ColorKind()) != nullptr;
    const int bits = header.PixelBits();
    const bool pixels = header.IsPalettized() ? bits == 4 || bits == 8 : IsWholeBytePixel(bits);
    if (colors && pixels)
        return std::nullopt;
    return header.format;
}

std::uint64_t ZitStream::DescribedEnd() const
{
    // BlocksFit has bounded both blocks, so the sum cannot overflow.
    return paletteEnd + static_cast<std::uint64_t>(header.PixelBlockSize());
}

int ZitStream::PaletteEntries() const
{
    if (CodeWithoutCodec() || !header.IsPalettized())
        return 0;
    return 1 << header.PixelBits();
}

std::uint32_t ZitStream::PaletteColor(int index) const
{
    const std::uint32_t color = paletteColors[static_cast<std::uint8_t>(index)];
    return HasAlpha() ? color : color | 0xFF000000u;
}

ZitLevel ZitStream::LevelZero() const
{
    return ZitLevel(nullptr, header.LevelPlace(0, header.PixelBlockSize()));
}

void ZitStream::ChooseLevel(int chosen)
{
    level = chosen;
    const ZitLevelPlace place = header.LevelPlace(chosen, header.PixelBlockSize());
    rows = ZitLevel(nullptr, place);
    levelStart = paletteEnd + static_cast<std::uint64_t>(place.start);
}

void ZitStream::Request(int width, int height, std::uint64_t fileBytes)
{
    if (stage != StreamStage::Sized)
        return;
    // The chain of a code outside the table has no writer, so no reading of its own: such a
    // texture shows level 0 only.
    int chosen = 0;
    if (header.HasMipmaps() && FindZitFormat(header.format) != nullptr) {
        for (int candidate = 1; candidate < header.LevelCount(); ++candidate) {
            const ZitLevelPlace place = header.LevelPlace(candidate, header.PixelBlockSize());
            // Levels shrink as they go: the last one large enough is the smallest. One past the
            // end of a file of known length is no level: the plug-ins' picture, scaled, is.
            if (place.size > 0 && place.width >= width && place.height >= height &&
                (fileBytes == UnknownFileBytes ||
                 paletteEnd + static_cast<std::uint64_t>(place.start + place.size) <= fileBytes))
                chosen = candidate;
        }
    }
    ChooseLevel(chosen);
    // Whether a file of unknown length holds the level is told only by its end: level 0 goes
    // under it, sampled, so that a chain cut short never leaves the rows blank.
    sampling = chosen > 0 && fileBytes == UnknownFileBytes;
}

void ZitStream::Start(const RowTarget& rowTarget)
{
    if (stage != StreamStage::Sized)
        return;
    source = sampling ? LevelZero() : rows;
    sourceStart = sampling ? paletteEnd : levelStart;
    // A row's bytes, and the byte a packed 4-bit row may begin in the middle of.
    const std::int64_t rowBits = static_cast<std::int64_t>(std::max(rows.Width(), source.Width())) * header.PixelBits();
    pendingCapacity = static_cast<std::size_t>((rowBits + 15) / 8);
    pending.reset(new (std::nothrow) std::uint8_t[pendingCapacity]);
    if (pending == nullptr) {
        stage = StreamStage::Refused;
        return;
    }
    target = rowTarget;
    ChooseWriter();
    stage = StreamStage::Rows;
    // Rows that need no byte (past the pixel block) are written now, when the palette is in.
    TakeRows(nullptr, 0);
}

int ZitStream::SourceRow(int y) const
{
    if (!sampling)
        return y;
    return static_cast<int>(static_cast<std::int64_t>(y) * source.Height() / rows.Height());
}

void ZitStream::EndSampling()
{
    sampling = false;
    sampled = true;
    source = rows;
    sourceStart = levelStart;
    ChooseWriter();
    rowsDone = 0;
    pendingCount = 0;
}

void ZitStream::ChooseWriter()
{
    // Indices are the palette of an index's own value.
    const std::uint32_t* colors = target.order == PixelOrder::Index8 ? indexValues.data() : paletteColors;
    writer.Choose(header, source, colors, target.order, rows.Width());
}

std::uint64_t ZitStream::NextNeededByte() const
{
    if (stage != StreamStage::Rows || !paletteDone || pendingCount != 0 || rowsDone >= rows.Height())
        return position;
    const int y = SourceRow(rowsDone);
    if (source.RowInBounds(y) == 0)
        return position;
    return std::max(position, RowFirstByte(y));
}

std::uint8_t* ZitStream::InPlace(std::uint64_t& count)
{
    count = UnknownFileBytes;
    if (stage != StreamStage::Rows || target.order != PixelOrder::Index8 || header.PixelBits() != 8 || sampling ||
        pendingCount != 0 || rowsDone >= rows.Height())
        return nullptr;
    const int width = rows.Width();
    const std::uint64_t first = RowFirstByte(rowsDone);
    if (source.RowInBounds(rowsDone) != width || first < position)
        return nullptr;
    if (!paletteDone || first > position) {
        count = first > position ? first - position : UnknownFileBytes;
        return nullptr;
    }
    // Rows one after the other in the file and in the target go in with one read.
    const bool together = !target.bottomUp && target.stride == static_cast<std::size_t>(width) &&
                          source.RowInBounds(rows.Height() - 1) == width;
    count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(together ? rows.Height() - rowsDone : 1);
    return target.Row(rowsDone);
}

void ZitStream::TookInPlace(std::size_t count)
{
    const auto width = static_cast<std::size_t>(rows.Width());
    rowsDone += static_cast<int>(count / width);
    position += count;
    // A row read in part goes on as one that began in an earlier chunk.
    AppendPending(target.Row(rowsDone), count % width);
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
    return sourceStart + static_cast<std::uint64_t>(source.RowBit(y) >> 3);
}

std::uint64_t ZitStream::RowEndByte(int y, int inBounds) const
{
    const std::int64_t endBit = source.RowBit(y) + static_cast<std::int64_t>(inBounds) * header.PixelBits();
    return sourceStart + static_cast<std::uint64_t>((endBit + 7) >> 3);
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
    const int y = SourceRow(rowsDone);
    const ZitRow row = inBounds == 0 ? ZitRow{} : source.RowAt(y, inBounds, first);
    std::uint8_t* out = target.Row(rowsDone);
    ++rowsDone;
    writer.Write(row, out);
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
    for (;;) {
        if (rowsDone == rows.Height()) {
            // Level 0 sampled, the level comes next, after it in the file.
            if (!sampling || levelStart < chunkStart)
                break;
            EndSampling();
        }
        const int y = SourceRow(rowsDone);
        const int inBounds = source.RowInBounds(y);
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
        const int y = SourceRow(rowsDone);
        const int inBounds = source.RowInBounds(y);
        const auto rowBytes = static_cast<std::size_t>(RowEndByte(y, inBounds) - RowFirstByte(y));
        std::memset(pending.get() + pendingCount, 0, rowBytes - pendingCount);
        WriteNextRow(inBounds, pending.get());
    }
    // A level that did not come whole leaves level 0 sampled under the rest of it.
    while (!sampled && rowsDone < rows.Height())
        WriteNextRow(0, nullptr);
    rowsDone = rows.Height();
    pending.reset();
    pendingCount = 0;
    stage = StreamStage::Done;
}

void ZitStream::Restart()
{
    if (stage == StreamStage::Header || stage == StreamStage::Refused)
        return;
    position = ZitHeaderBytes;
    ChooseLevel(0);
    sampling = sampled = false;
    std::memset(palette, 0, sizeof palette);
    paletteDone = false;
    rowsDone = 0;
    pending.reset();
    pendingCount = 0;
    stage = StreamStage::Sized;
}
