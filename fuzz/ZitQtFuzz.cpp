// The Qt image handler of ZIT textures driven as QImageReader drives it: canRead, the Size and
// ImageFormat options before the read, a ScaledSize when asked, then read, over the input as a
// buffer or as a pipe that hands out a few bytes a read. The input is the file whole; its last
// byte also chooses the device and whether a scaled picture is asked for, the bytes before it
// the sizes of the pipe's reads. Peeking takes no byte, the device is read no further than the
// header describes, and a picture is KOBRAN's own (ZitImage of the same bytes): its size, its
// colours and its alpha (a palettized one's through its colour table), or, scaled to a level of
// the chain, that level's pixels.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ZitInput.h"
#include "qt/ZitImageHandler.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"
#include "zit/ZitStream.h"

#include <QBuffer>
#include <QImage>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace {

// Above this many pixels only the options are asked: the read reaches no new code.
constexpr std::int64_t PixelLimit = std::int64_t{1} << 16;
// How many of the input's last bytes (before the last one) give the pipe's read sizes, in turn.
constexpr std::size_t ReadSizeBytes = 8;

// A sequential device over the input, as a pipe or a network reply is one.
class Pipe final : public QIODevice {
public:
    Pipe(const std::uint8_t* data, std::size_t size) : data(data), size(size) { open(ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return static_cast<qint64>(size - at) + QIODevice::bytesAvailable(); }
    // The bytes the handler took: those handed out less those Qt holds for the next read.
    std::size_t Taken() const { return at - static_cast<std::size_t>(QIODevice::bytesAvailable()); }

protected:
    qint64 readData(char* out, qint64 most) override
    {
        const std::size_t steering = size < 2 ? 0 : std::min(size - 1, ReadSizeBytes);
        std::size_t count = std::min(static_cast<std::size_t>(most), size - at);
        if (steering != 0)
            count = std::min<std::size_t>(count, data[size - 2 - turn++ % steering] + 1u);
        if (count != 0)
            std::memcpy(out, data + at, count);
        at += count;
        return static_cast<qint64>(count);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::size_t turn = 0;
};

// The picture holds level `level` of the plug-in's texture: colours, and alpha when it has it.
void CheckSameAsPlugin(const QImage& picture, const ZitImage& image, int level, bool alpha)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const std::uint32_t color =
                ShownColor(image.GetLevelPixel(level, x, y, 0), image.ColorBits(), image.ColorKind());
            Require((pixel & 0xFFFFFFu) == (color & 0xFFFFFFu), "a pixel's colour is not the plug-in's");
            Require(qAlpha(pixel) == static_cast<int>(alpha ? color >> 24 : 0xFFu),
                    "a pixel's alpha is not the plug-in's");
        }
    }
}

// Whether level `level` of the texture lies wholly in the input: only then is it the level a
// scaled read of a device of known length shows.
bool LevelInInput(const ZitHeader& header, int level, std::size_t size)
{
    int width = 0;
    int height = 0;
    std::int64_t start = 0;
    std::int64_t bytes = 0;
    return header.StoredLevel(level, width, height, start, bytes) &&
           static_cast<std::uint64_t>(ZitHeaderBytes + header.PaletteSize() + start + bytes) <= size;
}

bool HasNoCodec(const std::uint8_t* data, std::size_t size)
{
    ZitStream stream;
    stream.Feed(data, size);
    return stream.Stage() == StreamStage::Sized && stream.CodeWithoutCodec().has_value();
}

// A palettized texture with a codec is handed over as its indices and colour table.
bool IsIndexed(const std::uint8_t* data, std::size_t size)
{
    ZitStream stream;
    stream.Feed(data, size);
    return stream.Stage() == StreamStage::Sized && stream.PaletteEntries() > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ZitHeader header = InputZitHeader(data, size);
    if (LoadAllocatesOver(header, size, std::int64_t{1} << 20))
        return 0;
    const std::uint8_t steering = size > 0 ? data[size - 1] : 0;
    const bool sequential = (steering & 1) != 0;
    const bool scaled = (steering & 2) != 0;

    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    Pipe pipe(data, size);
    QIODevice& device = sequential ? static_cast<QIODevice&>(pipe) : buffer;
    const auto taken = [&] { return sequential ? pipe.Taken() : static_cast<std::size_t>(buffer.pos()); };

    ZitImageHandler handler;
    handler.setDevice(&device);
    const bool magic = size >= 2 && IsZitMagic(data);
    Require(handler.canRead() == magic, "canRead is not the plug-in's magic");
    const QVariant told = handler.option(QImageIOHandler::Size);
    const QVariant toldFormat = handler.option(QImageIOHandler::ImageFormat);
    Require(taken() == 0, "canRead or an option took bytes");
    Require(!told.isValid() || (size >= ZitHeaderBytes && magic && header.BlocksFit()),
            "the size is told of a header that is not a whole texture's");
    const bool alpha = ColorLayoutHasAlpha(header.BytesPerColor() * 8, header.ColorKind());
    const QImage::Format colors = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const bool indexed = IsIndexed(data, size);
    if (told.isValid()) {
        Require(told.toSize() == QSize(header.width, header.height), "the size told is not the header's");
        Require(toldFormat.toInt() == (indexed ? QImage::Format_Indexed8 : colors),
                "the format told is not the one the palette and the alpha call for");
        if (std::int64_t{header.width} * header.height > PixelLimit)
            return 0;
    }

    // What the viewer shows: a file IsSupported accepts ("ZT"), as GetPicture loads it.
    ZitImage image;
    const bool pluginLoads = image.LoadBytes(data, size) != 0 && magic;
    // A scaled read asks for level 1 where the chain is read (the table's formats), which it
    // must then show as stored; otherwise a size no level has, which only scaling gives.
    int level = 0;
    QSize requested;
    QSize levelSize(header.width, header.height);
    if (scaled && told.isValid()) {
        int width = header.width / 2 + 1;
        int height = header.height / 2 + 1;
        if (pluginLoads && image.LevelStored(1) && FindZitFormat(header.format) != nullptr &&
            LevelInInput(header, 1, size)) {
            level = 1;
            header.LevelDimensions(1, width, height);
            levelSize = QSize(width, height);
        }
        requested = QSize(width, height);
        handler.setOption(QImageIOHandler::ScaledSize, requested);
    }

    QImage picture;
    const bool read = handler.read(&picture);
    Require(read == !picture.isNull(), "read's answer is not its picture");
    const std::uint64_t described = told.isValid() ? ZitHeaderBytes + static_cast<std::uint64_t>(header.PaletteSize()) +
                                                         static_cast<std::uint64_t>(header.PixelBlockSize())
                                                   : ZitHeaderBytes;
    Require(taken() <= described, "the read took bytes past those the header describes");
    if (!read) {
        // A QImage cannot be a picture of no pixels, which the plug-in hands its host; no host
        // shows a texture whose pixels no codec reads.
        Require(!pluginLoads || header.width == 0 || header.height == 0 || HasNoCodec(data, size),
                "the handler refuses what the plug-in loads");
        return 0;
    }
    Require(pluginLoads, "the handler shows a picture the plug-in refuses");
    // Only Qt's scaling widens the indices to colours.
    const bool rescaled = requested.isValid() && requested != levelSize;
    Require(picture.format() == (indexed && !rescaled ? QImage::Format_Indexed8 : colors),
            "the picture's format is not the one its palette and alpha call for");
    Require(picture.size() == (requested.isValid() ? requested : QSize(header.width, header.height)),
            "the picture is not of the size asked for");
    if (!requested.isValid() || level == 1)
        CheckSameAsPlugin(picture, image, level, alpha);
    else
        ConsumeBytes(picture.constBits(), static_cast<std::size_t>(picture.sizeInBytes()));
    return 0;
}
