#include "wic/WicPicture.h"

#include "image/PictureLimit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The chunks the file is read in, as the desktop loaders read theirs.
constexpr std::size_t ChunkBytes = 65536;
// The decoded block, as the plug-ins' bitmaps, stays within what a 32-bit process can
// address in one piece: a picture needing more is refused before its memory is asked for.
constexpr std::uint64_t MaxPictureBytes = INT32_MAX;
// Enough of the file's start for either format's magic.
constexpr std::size_t MagicBytes = 4;

std::uint64_t RowsBytes(const RowStream& stream)
{
    return static_cast<std::uint64_t>(stream.RowsWidth()) * static_cast<std::uint64_t>(stream.RowsHeight()) *
           static_cast<std::uint64_t>(PixelOrderBytes(WicPixelOrder(stream.HasAlpha())));
}

// Feeds a stream the source's bytes, one chunk at a time; the bytes of the chunk the header
// ended in wait for the rows.
class Feeder {
public:
    Feeder(const StreamFormat& format, ByteSource& source) : format(format), source(source) { }

    DecodeResult Open(std::unique_ptr<RowStream>& stream, RowsRequest request);
    // After Start: every row, from the bytes that waited and the rest of the file; a file
    // that ends early is finished with what it holds.
    DecodeResult FeedRows(RowStream& stream);

private:
    DecodeResult FeedHeader(RowStream& stream);
    bool ReadChunk(std::size_t& got);
    // Feeds the stream chunk after chunk while it is in `stage`; a file that ends first is
    // finished with what it holds. The bytes of the last chunk the stream did not take wait.
    bool FeedWhile(RowStream& stream, StreamStage stage);
    DecodeResult CheckCost(const RowStream& stream);

    const StreamFormat& format;
    ByteSource& source;
    std::unique_ptr<std::uint8_t[]> chunk;
    std::size_t chunkCount = 0;
    std::size_t chunkUsed = 0;
    std::uint8_t firstBytes[MagicBytes] = {};
    std::size_t firstCount = 0;
};

bool Feeder::ReadChunk(std::size_t& got)
{
    got = 0;
    if (!source.Read(chunk.get(), ChunkBytes, got) || got > ChunkBytes)
        return false;
    chunkCount = got;
    chunkUsed = 0;
    // The file's first bytes are kept to tell a damaged file of the format from another's.
    const std::size_t kept = std::min(got, MagicBytes - firstCount);
    std::memcpy(firstBytes + firstCount, chunk.get(), kept);
    firstCount += kept;
    return true;
}

bool Feeder::FeedWhile(RowStream& stream, StreamStage stage)
{
    while (stream.Stage() == stage) {
        std::size_t got = 0;
        if (!ReadChunk(got))
            return false;
        if (got == 0) {
            stream.Finish();
            break;
        }
        chunkUsed = stream.Feed(chunk.get(), got);
    }
    return true;
}

DecodeResult Feeder::FeedHeader(RowStream& stream)
{
    if (!FeedWhile(stream, StreamStage::Header))
        return DecodeResult::ReadFailed;
    if (stream.Stage() != StreamStage::Sized)
        return format.hasMagic(firstBytes, firstCount) ? DecodeResult::Damaged : DecodeResult::NotThisFormat;
    // The plug-ins hand over a bitmap of no pixels; a WIC frame cannot be one.
    if (stream.Width() <= 0 || stream.Height() <= 0)
        return DecodeResult::Damaged;
    return DecodeResult::Decoded;
}

// The plug-ins' rule: a picture costing little always loads; a costlier one only from a file
// that could stand for it. The file's size decides it at once, as the plug-ins have it: a WIC
// source knows its size, so no bytes wait as they do in the gdk-pixbuf loaders.
DecodeResult Feeder::CheckCost(const RowStream& stream)
{
    const std::uint64_t cost = RowsBytes(stream);
    if (cost > MaxPictureBytes)
        return DecodeResult::NoMemory;
    if (cost <= AlwaysLoadedCost)
        return DecodeResult::Decoded;
    std::uint64_t fileBytes = 0;
    if (!source.Size(fileBytes))
        return DecodeResult::ReadFailed;
    return stream.FileCanHold(fileBytes) ? DecodeResult::Decoded : DecodeResult::Damaged;
}

DecodeResult Feeder::Open(std::unique_ptr<RowStream>& stream, RowsRequest request)
{
    chunk.reset(new (std::nothrow) std::uint8_t[ChunkBytes]);
    stream = format.newStream();
    if (chunk == nullptr || stream == nullptr)
        return DecodeResult::NoMemory;
    if (!source.Rewind())
        return DecodeResult::ReadFailed;
    const DecodeResult header = FeedHeader(*stream);
    if (header != DecodeResult::Decoded)
        return header;
    if (request.width > 0 && request.height > 0)
        stream->Request(request.width, request.height);
    return CheckCost(*stream);
}

DecodeResult Feeder::FeedRows(RowStream& stream)
{
    if (stream.Stage() == StreamStage::Refused)
        return DecodeResult::NoMemory;
    stream.Feed(chunk.get() + chunkUsed, chunkCount - chunkUsed);
    // Bytes past the last row are never read: the picture is whole without them.
    if (!FeedWhile(stream, StreamStage::Rows))
        return DecodeResult::ReadFailed;
    return stream.Stage() == StreamStage::Done ? DecodeResult::Decoded : DecodeResult::Damaged;
}

}  // namespace

DecodeResult ReadPictureInfo(const StreamFormat& format, ByteSource& source, RowsRequest request, PictureInfo& info)
{
    Feeder feeder(format, source);
    std::unique_ptr<RowStream> stream;
    const DecodeResult opened = feeder.Open(stream, request);
    if (opened != DecodeResult::Decoded)
        return opened;
    info = {stream->Width(), stream->Height(), stream->HasAlpha(), stream->RowsWidth(), stream->RowsHeight()};
    return DecodeResult::Decoded;
}

DecodeResult DecodedPicture::Decode(const StreamFormat& format, ByteSource& source, RowsRequest request)
{
    pixels.reset();
    width = height = 0;
    Feeder feeder(format, source);
    std::unique_ptr<RowStream> stream;
    const DecodeResult opened = feeder.Open(stream, request);
    if (opened != DecodeResult::Decoded)
        return opened;
    const bool alpha = stream->HasAlpha();
    // CheckCost has bounded the block to MaxPictureBytes.
    const auto bytes = static_cast<std::size_t>(RowsBytes(*stream));
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[bytes]);
    if (block == nullptr)
        return DecodeResult::NoMemory;
    const PixelOrder order = WicPixelOrder(alpha);
    const std::size_t stride = static_cast<std::size_t>(stream->RowsWidth()) * PixelOrderBytes(order);
    stream->Start(RowTarget{block.get(), stride, order});
    const DecodeResult rows = feeder.FeedRows(*stream);
    if (rows != DecodeResult::Decoded)
        return rows;
    pixels = std::move(block);
    width = stream->RowsWidth();
    height = stream->RowsHeight();
    hasAlpha = alpha;
    return DecodeResult::Decoded;
}

CopyResult DecodedPicture::Copy(const PixelRect& rect, std::uint64_t stride, std::uint64_t bufferBytes,
                                std::uint8_t* out) const
{
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x > width - rect.width ||
        rect.y > height - rect.height)
        return CopyResult::BadRectangle;
    if (rect.width == 0 || rect.height == 0)
        return CopyResult::Copied;
    const std::uint64_t bytesPerPixel = static_cast<std::uint64_t>(PixelBytes());
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(rect.width) * bytesPerPixel;
    if (stride < rowBytes)
        return CopyResult::BadStride;
    // The last row needs only its own bytes, not a whole stride. Both factors are below 2^32.
    const std::uint64_t rows = static_cast<std::uint64_t>(rect.height);
    if (stride > (UINT64_MAX - rowBytes) / rows || stride * (rows - 1) + rowBytes > bufferBytes)
        return CopyResult::SmallBuffer;
    const std::size_t pictureStride = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    const std::uint8_t* from = pixels.get() + static_cast<std::size_t>(rect.y) * pictureStride +
                               static_cast<std::size_t>(rect.x) * static_cast<std::size_t>(bytesPerPixel);
    for (std::uint64_t y = 0; y < rows; ++y, from += pictureStride, out += stride)
        std::memcpy(out, from, static_cast<std::size_t>(rowBytes));
    return CopyResult::Copied;
}
