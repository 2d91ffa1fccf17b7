#include "qt/ZitImageHandler.h"

#include "image/ByteOrder.h"
#include "image/PictureDriver.h"
#include "zit/ZitFormats.h"
#include "zit/ZitStream.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// How long a read waits for a pipe or a socket whose next bytes have not come yet; a file (or
// a device that cannot wait) answers at once that nothing more comes.
constexpr int NextBytesMilliseconds = 30000;

// Fills `bytes` with the device's next `count` bytes without taking them: how many it has, at
// most `count`.
qint64 PeekBytes(QIODevice* device, std::uint8_t* bytes, qint64 count)
{
    if (device == nullptr || !device->isReadable())
        return 0;
    // A sequential device (a pipe) peeks what one read of it gives: peeking again reads on, into
    // Qt's buffer, for as long as more comes.
    qint64 got = -1;
    for (qint64 before = -2; got < count && got > before;) {
        before = got;
        got = device->peek(reinterpret_cast<char*>(bytes), count);
    }
    return got < 0 ? 0 : got;
}

// The QImage format of colours, which Qt's smooth scaling leaves of indices too.
QImage::Format ColorsFormat(const PictureDriver& driver)
{
    return driver.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

// The QImage format of the rows as the driver writes them: a palettized texture's indices with
// its colour table, or colours.
QImage::Format RowsFormat(const PictureDriver& driver)
{
    return driver.PaletteEntries() > 0 ? QImage::Format_Indexed8 : ColorsFormat(driver);
}

}  // namespace

// One device's read through the driver: the device from where it stood at the first question,
// its header peeked (asking a texture's size takes no byte), then taken with the rest; a pipe
// read as its bytes come, a file or a buffer told by its length and sought in. Qt's part is the
// QImage the rows are written into.
struct ZitImageHandler::Reading final : PictureSource, PictureHost {
    explicit Reading(QIODevice* device) : device(device), start(device->pos()) { }

    bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override
    {
        got = 0;
        if (peeking) {
            // Only the header is peeked, a few bytes (a header longer than these is cut short).
            std::uint8_t peeked[64];
            const qint64 count =
                PeekBytes(device, peeked, static_cast<qint64>(std::min(peekedCount + capacity, sizeof peeked)));
            got = count > static_cast<qint64>(peekedCount) ? static_cast<std::size_t>(count) - peekedCount : 0;
            std::memcpy(buffer, peeked + peekedCount, got);
            peekedCount += got;
            return true;
        }
        while (capacity > 0) {
            const qint64 read = device->read(reinterpret_cast<char*>(buffer), static_cast<qint64>(capacity));
            if (read != 0) {
                got = read > 0 ? static_cast<std::size_t>(read) : 0;
                return read > 0;
            }
            if (!device->waitForReadyRead(NextBytesMilliseconds))
                return true;
        }
        return true;
    }
    bool Length(std::uint64_t& bytes) override
    {
        if (device->isSequential() || device->size() < start)
            return false;
        bytes = static_cast<std::uint64_t>(device->size() - start);
        return true;
    }
    bool Seek(std::uint64_t offset) override
    {
        return !device->isSequential() && device->seek(start + static_cast<qint64>(offset));
    }

    // The rows come next: the peeked header is taken first, as Qt holds it. Read, not skipped:
    // a device may take a skip as a read into no buffer.
    bool Sized(PictureDriver&) override
    {
        peeking = false;
        if (static_cast<std::size_t>(device->read(static_cast<qint64>(peekedCount)).size()) != peekedCount)
            driver.Refuse(Refusal::ReadFailed);
        return true;
    }
    PixelOrder Order(const PictureDriver&) const override
    {
        const QImage::Format format = RowsFormat(driver);
        if (format == QImage::Format_Indexed8)
            return PixelOrder::Index8;
        return format == QImage::Format_ARGB32 ? PixelOrder::Bgra : PixelOrder::Bgrx;
    }
    bool Allocate(const PictureDriver&, RowTarget& target) override
    {
        const QSize size(driver.RowsWidth(), driver.RowsHeight());
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // Qt's own allocation limit, which its user may have set lower than the driver's ceiling.
        if (!allocateImage(size, RowsFormat(driver), &picture))
            return false;
#else
        picture = QImage(size, RowsFormat(driver));
#endif
        target = {picture.bits(), static_cast<std::size_t>(picture.bytesPerLine()), Order(driver)};
        return !picture.isNull();
    }

    QIODevice* device;
    qint64 start;
    bool peeking = true;
    std::size_t peekedCount = 0;
    PictureDriver driver{zitPictureFormat};
    QImage picture;
};

ZitImageHandler::ZitImageHandler() = default;
ZitImageHandler::~ZitImageHandler() = default;

ZitImageHandler::Reading* ZitImageHandler::Open() const
{
    if (reading == nullptr && device() != nullptr && device()->isReadable()) {
        reading.reset(new (std::nothrow) Reading(device()));
        if (reading != nullptr)
            reading->driver.ReadSize(*reading);
    }
    if (reading == nullptr || reading->driver.Stage() == DriverStage::Header ||
        reading->driver.Stage() == DriverStage::Refused)
        return nullptr;
    return reading.get();
}

bool ZitImageHandler::HasSignature(QIODevice* device)
{
    std::uint8_t bytes[4] = {};
    return PeekBytes(device, bytes, sizeof bytes) == sizeof bytes && zitPictureFormat.hasMagic(bytes) &&
           FindZitFormat(LoadU16Le(bytes + 2)) != nullptr;
}

// The magic alone ("ZT"), as the plug-in's IsSupported tests it: what a reader told the format
// (by a name or the caller) asks. Peeks only.
bool ZitImageHandler::canRead() const
{
    std::uint8_t bytes[2] = {};
    if (PeekBytes(device(), bytes, sizeof bytes) != sizeof bytes || !zitPictureFormat.hasMagic(bytes))
        return false;
    setFormat("zit");
    return true;
}

bool ZitImageHandler::read(QImage* image)
{
    *image = QImage();
    Reading* open = Open();
    if (open == nullptr)
        return false;
    PictureDriver& driver = open->driver;
    // A scaled size of no pixels asks for no picture Qt could make: the texture keeps its own.
    if (!scaledSize.isEmpty())
        driver.Request(scaledSize.width(), scaledSize.height());
    if (!driver.Pull(*open, *open))
        return false;
    QImage& picture = open->picture;
    if (picture.format() == QImage::Format_Indexed8) {
        QVector<QRgb> colors(driver.PaletteEntries());
        driver.CopyPalette(colors.data());
        picture.setColorTable(colors);
    }
    // The level the chain offered is at least as large: Qt scales the rest of the way. Its
    // smooth scaling premultiplies the alpha; the picture ends in the format told before.
    if (!scaledSize.isEmpty() && picture.size() != scaledSize)
        picture = picture.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(ColorsFormat(driver));
    *image = std::move(picture);
    return !image->isNull();
}

QVariant ZitImageHandler::option(ImageOption option) const
{
    if (option == ScaledSize)
        return scaledSize;
    if (option != Size && option != ImageFormat)
        return {};
    const Reading* open = Open();
    if (open == nullptr)
        return {};
    if (option == Size)
        return QSize(open->driver.Width(), open->driver.Height());
    // The picture's own: QImageReader tells a handler the scaled size only as it reads, and a
    // read Qt finishes by scaling gives colours, as its own 8-bit readers' scaled reads do.
    return static_cast<int>(RowsFormat(open->driver));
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
