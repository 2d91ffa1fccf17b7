#include "qt/ZitImageHandler.h"

#include "image/ByteOrder.h"
#include "image/GatheredBytes.h"
#include "image/PictureLimit.h"
#include "zit/ZitFormats.h"
#include "zit/ZitHeader.h"
#include "zit/ZitStream.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// The chunks the rows are read in, as gdk-pixbuf's own file functions read theirs.
constexpr qint64 ChunkBytes = 65536;
// How long a read waits for a pipe or a socket whose next bytes have not come yet; a file (or
// a device that cannot wait) answers at once that nothing more comes.
constexpr int NextBytesMilliseconds = 30000;
// The bytes a pixel of either QImage format takes: 32-bit rows need no padding.
constexpr std::uint64_t QImagePixelBytes = 4;

// Fills `bytes` with the device's next `count` bytes without taking them; false when it has
// fewer.
bool PeekBytes(QIODevice* device, std::uint8_t* bytes, qint64 count)
{
    if (device == nullptr || !device->isReadable())
        return false;
    // A sequential device (a pipe) peeks what one read of it gives: peeking again reads on, into
    // Qt's buffer, for as long as more comes.
    qint64 got = -1;
    for (qint64 before = -2; got < count && got > before;) {
        before = got;
        got = device->peek(reinterpret_cast<char*>(bytes), count);
    }
    return got == count;
}

// Gives the stream a header: true when it tells the size. A file without the magic is no
// texture: the plug-ins' host asks IsSupported before it decodes, but Qt picks a handler by the
// file's name alone (a picture of another kind named .zit).
bool FeedHeader(ZitStream& stream, const std::uint8_t* bytes)
{
    if (!IsZitMagic(bytes))
        return false;
    stream.Feed(bytes, ZitHeaderBytes);
    return stream.Stage() == StreamStage::Sized;
}

// The header at the device's position, without taking it: true when it tells the size.
bool PeekHeader(QIODevice* device, ZitStream& stream)
{
    std::uint8_t bytes[ZitHeaderBytes] = {};
    return PeekBytes(device, bytes, ZitHeaderBytes) && FeedHeader(stream, bytes);
}

// One read of a texture from a device: the header, then (for a costly picture) the bytes that
// show the file can stand for it, then the rows as their bytes come.
class Reading {
public:
    explicit Reading(QIODevice* device) : device(device) { }
    QImage Run(QSize scaledSize);

private:
    bool ReadHeader();
    bool HoldUntilFileCanHold();
    bool ReadRows();
    // Reads at most `count` of the bytes the header describes: how many came, 0 at the device's
    // end, at the last byte described, or when the device fails (`failed`).
    std::size_t ReadSome(std::uint8_t* out, std::uint64_t count);

    QIODevice* device;
    ZitStream stream;
    // The bytes read so far, and the end of what the header describes: the device is read no
    // further, so whatever follows the texture (on a pipe, say) is left to the caller.
    std::uint64_t seen = 0;
    std::uint64_t end = ZitHeaderBytes;
    bool failed = false;
    std::unique_ptr<std::uint8_t[]> chunk;
    GatheredBytes held;
};

std::size_t Reading::ReadSome(std::uint8_t* out, std::uint64_t count)
{
    const auto wanted = static_cast<qint64>(std::min(count, end - seen));
    while (wanted > 0) {
        const qint64 got = device->read(reinterpret_cast<char*>(out), wanted);
        if (got < 0) {
            failed = true;
            return 0;
        }
        if (got > 0) {
            seen += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (!device->waitForReadyRead(NextBytesMilliseconds))
            return 0;
    }
    return 0;
}

bool Reading::ReadHeader()
{
    std::uint8_t bytes[ZitHeaderBytes] = {};
    while (seen < ZitHeaderBytes) {
        if (ReadSome(bytes + seen, ZitHeaderBytes - seen) == 0)
            return false;
    }
    if (!FeedHeader(stream, bytes))
        return false;
    // The stream has found the blocks to fit 32-bit sizes, so this sum cannot overflow.
    const ZitHeader header = ZitHeader::Parse(bytes);
    end = ZitHeaderBytes + static_cast<std::uint64_t>(header.PaletteSize()) +
          static_cast<std::uint64_t>(header.PixelBlockSize());
    return true;
}

bool Reading::HoldUntilFileCanHold()
{
    while (!stream.FileCanHold(seen)) {
        const std::size_t got = ReadSome(chunk.get(), ChunkBytes);
        if (got == 0 || !held.Append(chunk.get(), got))
            return false;
    }
    return true;
}

bool Reading::ReadRows()
{
    stream.Feed(held.Data(), held.Size());
    while (stream.Stage() == StreamStage::Rows) {
        const std::size_t got = ReadSome(chunk.get(), ChunkBytes);
        if (got == 0) {
            // A short file shows what it holds, as the plug-in shows it; a failing device nothing.
            if (failed)
                return false;
            stream.Finish();
            break;
        }
        stream.Feed(chunk.get(), got);
    }
    return stream.Stage() == StreamStage::Done;
}

QImage Reading::Run(QSize scaledSize)
{
    chunk.reset(new (std::nothrow) std::uint8_t[ChunkBytes]);
    if (chunk == nullptr || !ReadHeader())
        return {};
    // The plug-ins hand a host a bitmap of no pixels; a QImage of none is the null image.
    if (stream.Width() <= 0 || stream.Height() <= 0)
        return {};
    // A scaled size of no pixels asks for no picture Qt could make: the texture keeps its own.
    const bool scaled = !scaledSize.isEmpty();
    if (scaled)
        stream.Request(scaledSize.width(), scaledSize.height());
    // The QImage is what the picture costs the handler; a costly one is made only once the file
    // has shown that it could stand for it, as the plug-ins' rule has it.
    const std::uint64_t cost = QImagePixelBytes * static_cast<std::uint64_t>(stream.RowsWidth()) *
                               static_cast<std::uint64_t>(stream.RowsHeight());
    if (cost > AlwaysLoadedCost && !HoldUntilFileCanHold())
        return {};
    const bool alpha = stream.HasAlpha();
    QImage picture(stream.RowsWidth(), stream.RowsHeight(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    stream.Start({picture.bits(), static_cast<std::size_t>(picture.bytesPerLine()),
                  alpha ? PixelOrder::Bgra : PixelOrder::Bgrx});
    if (stream.Stage() == StreamStage::Refused || !ReadRows())
        return {};
    // The level the chain offered is at least as large: Qt scales the rest of the way. Its
    // smooth scaling premultiplies the alpha; the picture stays in the format told before.
    if (scaled && picture.size() != scaledSize)
        return picture.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(picture.format());
    return picture;
}

}  // namespace

bool ZitImageHandler::CanRead(QIODevice* device)
{
    std::uint8_t bytes[2] = {};
    return PeekBytes(device, bytes, sizeof bytes) && IsZitMagic(bytes);
}

bool ZitImageHandler::HasSignature(QIODevice* device)
{
    std::uint8_t bytes[4] = {};
    return PeekBytes(device, bytes, sizeof bytes) && IsZitMagic(bytes) &&
           FindZitFormat(LoadU16Le(bytes + 2)) != nullptr;
}

bool ZitImageHandler::canRead() const
{
    if (!CanRead(device()))
        return false;
    setFormat("zit");
    return true;
}

bool ZitImageHandler::read(QImage* image)
{
    if (device() == nullptr || !device()->isReadable()) {
        *image = QImage();
        return false;
    }
    Reading reading(device());
    *image = reading.Run(scaledSize);
    return !image->isNull();
}

QVariant ZitImageHandler::option(ImageOption option) const
{
    if (option == ScaledSize)
        return scaledSize;
    if (option != Size && option != ImageFormat)
        return {};
    ZitStream stream;
    if (!PeekHeader(device(), stream))
        return {};
    if (option == Size)
        return QSize(stream.Width(), stream.Height());
    return static_cast<int>(stream.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void ZitImageHandler::setOption(ImageOption option, const QVariant& value)
{
    if (option == ScaledSize)
        scaledSize = value.toSize();
}

bool ZitImageHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat || option == ScaledSize;
}
