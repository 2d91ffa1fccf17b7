#include "wic/WicDecoder.h"

#include "wic/WicBitmapSource.h"
#include "wic/WicSourceTransform.h"

#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <utility>

namespace {

// The smallest level of a texture's chain at least this large in both sides is its thumbnail:
// as large as the small previews that ask for one (an embedded JPEG thumbnail is 160 x 120),
// and far cheaper than the picture.
constexpr int ThumbnailSide = 128;

HRESULT ResultOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None: return S_OK;
    case Refusal::NotThisFormat: return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    case Refusal::Damaged:
    case Refusal::NoPixels:
    case Refusal::FileTooShort: return WINCODEC_ERR_BADIMAGE;
    case Refusal::NoCodec: return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    case Refusal::OverCeiling: return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    case Refusal::NoMemory: return E_OUTOFMEMORY;
    case Refusal::ReadFailed: return WINCODEC_ERR_STREAMREAD;
    }
    return E_FAIL;
}

// Moves the stream `offset` bytes from `origin` (STREAM_SEEK_SET, _CUR or _END) and tells where
// it then stands.
HRESULT SeekStream(IStream* stream, std::uint64_t offset, DWORD origin, std::uint64_t* at = nullptr)
{
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(offset);
    ULARGE_INTEGER now{};
    const HRESULT result = stream->Seek(move, origin, &now);
    if (at != nullptr)
        *at = now.QuadPart;
    return result;
}

// Where the stream stands, and whether `format`'s magic lies there; the stream is left where
// it stood.
HRESULT FindMagicHere(IStream* stream, const PictureFormat& format, std::uint64_t& at, bool& found)
{
    found = false;
    std::uint8_t magic[4] = {};
    ULONG read = 0;
    HRESULT result = SeekStream(stream, 0, STREAM_SEEK_CUR, &at);
    if (FAILED(result))
        return result;
    result = stream->Read(magic, sizeof magic, &read);
    found = SUCCEEDED(result) && read >= format.magicBytes && format.hasMagic(magic);
    const HRESULT restored = SeekStream(stream, at, STREAM_SEEK_SET);
    return FAILED(result) ? result : restored;
}

// The IStream WIC hands a decoder, read from `origin`, where it stood at Initialize: the
// position QueryCapability found the magic at.
class StreamSource final : public PictureSource {
public:
    StreamSource(IStream* stream, std::uint64_t origin) : stream(stream), origin(origin) { }

    bool Seek(std::uint64_t offset) override { return SUCCEEDED(SeekStream(stream, origin + offset, STREAM_SEEK_SET)); }

    bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override
    {
        ULONG read = 0;
        // S_FALSE: fewer bytes than asked for, the stream has ended.
        const HRESULT result = stream->Read(buffer, static_cast<ULONG>(capacity), &read);
        got = read;
        return SUCCEEDED(result);
    }

    // Measured by seeking to the end and back, which every stream decoded here can (Initialize
    // refuses one that cannot seek), so a costly picture's bytes need not be held until they
    // could stand for it.
    bool Length(std::uint64_t& bytes) override
    {
        std::uint64_t here = 0;
        std::uint64_t end = 0;
        if (FAILED(SeekStream(stream, 0, STREAM_SEEK_CUR, &here)) ||
            FAILED(SeekStream(stream, 0, STREAM_SEEK_END, &end)) || FAILED(SeekStream(stream, here, STREAM_SEEK_SET)) ||
            end < origin)
            return false;
        bytes = end - origin;
        return true;
    }

private:
    IStream* stream;
    std::uint64_t origin;
};

// A level decoded on its own and handed over as a bitmap: a texture's thumbnail.
class LevelSource final : public BitmapSource<LevelSource, IWICBitmapSource> {
public:
    explicit LevelSource(PictureBlock&& level)
        : picture(std::move(level)), shape{picture.Width(), picture.Height(), picture.HasAlpha(),
                                           picture.PaletteEntries()}
    {
    }

    const BitmapShape* Shape() const { return &shape; }
    HRESULT Pixels(const PictureBlock*& pixels) const
    {
        pixels = &picture;
        return S_OK;
    }

private:
    const PictureBlock picture;
    const BitmapShape shape;
};

// The decoder and its one frame are one object. A file of ours holds one picture, so what the
// container and the frame both answer (CopyPalette, GetThumbnail, GetMetadataQueryReader,
// GetColorContexts) is the same: WIC lets a container's palette be the one of all its frames
// and its thumbnail any the image has, and a caller that asks the container learns no more
// than the frame tells. GetFrame(0) hands over this object, which lives while either is held.
// A texture's frame also hands over its levels: a thumbnail, and through
// IWICBitmapSourceTransform the level a scaled copy asks for, kept until another is asked for.
// WIC may call from any thread: the stream, the driver and the decoded pixels change only
// under the lock; the shape is written once, before `initialized` says so.
class Decoder final
    : public BitmapSource<Decoder, IWICBitmapDecoder, IWICBitmapFrameDecode, IWICBitmapSourceTransform> {
public:
    explicit Decoder(const WicFormat& format) : format(format), driver(format.picture) { }

    // Only a format with smaller levels has scaled copies to hand over.
    bool HidesInterface(REFIID id) const
    {
        return id == __uuidof(IWICBitmapSourceTransform) && !format.picture.hasLevels;
    }
    const BitmapShape* Shape() const { return Initialized() ? &info : nullptr; }
    // The picture itself, decoded on the first call.
    HRESULT Pixels(const PictureBlock*& whole);
    using BitmapSource::CopyPixels;

    // IWICBitmapDecoder
    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override;
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override;
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* container) override
    {
        return Answer(container, format.container);
    }
    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override
    {
        return Answer(preview, nullptr, WINCODEC_ERR_UNSUPPORTEDOPERATION);
    }
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override
    {
        return Initialized() ? Answer(count, 1U) : WINCODEC_ERR_NOTINITIALIZED;
    }
    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

    // IWICBitmapDecoder and IWICBitmapFrameDecode alike
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        return Answer(reader, nullptr, WINCODEC_ERR_UNSUPPORTEDOPERATION);
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override
    {
        return Answer(count, 0U);
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;

    // IWICBitmapSourceTransform
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* pixelFormat,
                                         WICBitmapTransformOptions transform, UINT stride, UINT bufferBytes,
                                         BYTE* buffer) override;
    HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* pixelFormat) override
    {
        return GetPixelFormat(pixelFormat);
    }
    HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) override
    {
        // Scaling only: a level is stored one way up.
        return Answer(supported, transform == WICBitmapTransformRotate0 ? TRUE : FALSE);
    }

private:
    bool Initialized() const { return initialized.load(std::memory_order_acquire); }
    // Under the lock: the size of the level a request of `width` x `height` reads, told from
    // the header alone; E_INVALIDARG for an empty request.
    HRESULT ClosestLevel(UINT& width, UINT& height);
    // Under the lock: the rows a request of `width` x `height` gets (0 x 0: the picture).
    HRESULT Decode(UINT width, UINT height, PictureBlock& into);

    const WicFormat& format;
    std::mutex lock;
    std::atomic<bool> initialized{false};
    ComPtr<IStream> stream;
    std::uint64_t origin = 0;
    // The header read once, at Initialize; every level after it from there.
    PictureDriver driver;
    BitmapShape info;
    bool pictureTried = false;
    HRESULT pictureResult = E_FAIL;
    PictureBlock picture;
    PictureBlock level;
};

HRESULT Decoder::QueryCapability(IStream* stream, DWORD* capability)
{
    if (AnyNull(stream, capability))
        return E_INVALIDARG;
    *capability = 0;
    std::uint64_t at = 0;
    bool found = false;
    const HRESULT result = FindMagicHere(stream, format.picture, at, found);
    if (SUCCEEDED(result) && found)
        *capability = WICBitmapDecoderCapabilityCanDecodeAllImages;
    return result;
}

HRESULT Decoder::Initialize(IStream* from, WICDecodeOptions)
{
    if (AnyNull(from))
        return E_INVALIDARG;
    const std::lock_guard<std::mutex> held(lock);
    if (Initialized())
        return WINCODEC_ERR_WRONGSTATE;
    std::uint64_t at = 0;
    bool found = false;
    // The picture begins where the stream stands, as QueryCapability tested it. A WIC that
    // matched the registered pattern (at the stream's start) and left the stream past it, as
    // Wine's does, hands over a stream whose picture begins at its start.
    FindMagicHere(from, format.picture, at, found);
    const std::uint64_t start = found ? at : 0;
    StreamSource source(from, start);
    if (!source.Seek(0))
        return WINCODEC_ERR_STREAMREAD;
    if (!driver.ReadSize(source))
        return ResultOf(driver.Refused());
    origin = start;
    info = {driver.Width(), driver.Height(), driver.HasAlpha(), driver.PaletteEntries()};
    stream = ComPtr<IStream>(from);
    initialized.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT Decoder::GetDecoderInfo(IWICBitmapDecoderInfo** decoderInfo)
{
    if (AnyNull(decoderInfo))
        return E_INVALIDARG;
    *decoderInfo = nullptr;
    // What WIC knows of this decoder is what registration wrote, read back through WIC.
    ComPtr<IWICImagingFactory> factory;
    HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.Out()));
    if (FAILED(result))
        return result;
    ComPtr<IWICComponentInfo> component;
    result = factory->CreateComponentInfo(format.decoder, component.Out());
    if (FAILED(result))
        return result;
    return component->QueryInterface(IID_PPV_ARGS(decoderInfo));
}

HRESULT Decoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame)
{
    if (AnyNull(frame))
        return E_INVALIDARG;
    *frame = nullptr;
    if (!Initialized())
        return WINCODEC_ERR_NOTINITIALIZED;
    if (index != 0)
        return WINCODEC_ERR_FRAMEMISSING;
    return QueryInterface(IID_PPV_ARGS(frame));
}

HRESULT Decoder::Pixels(const PictureBlock*& whole)
{
    if (!Initialized())
        return WINCODEC_ERR_NOTINITIALIZED;
    const std::lock_guard<std::mutex> held(lock);
    if (!pictureTried) {
        pictureTried = true;
        pictureResult = Decode(0, 0, picture);
        // The file changed under the decoder since Initialize read its size.
        if (SUCCEEDED(pictureResult) && (picture.Width() != info.width || picture.Height() != info.height))
            pictureResult = WINCODEC_ERR_BADIMAGE;
    }
    // Written once, under the lock: the caller reads it after.
    whole = &picture;
    return pictureResult;
}

HRESULT Decoder::ClosestLevel(UINT& width, UINT& height)
{
    if (width == 0 || height == 0)
        return E_INVALIDARG;
    // A side past INT_MAX is past the picture's too, as INT_MAX is: no smaller level holds it.
    constexpr UINT Largest = INT_MAX;
    driver.Restart();
    driver.Request(static_cast<int>(std::min(width, Largest)), static_cast<int>(std::min(height, Largest)));
    width = static_cast<UINT>(driver.RowsWidth());
    height = static_cast<UINT>(driver.RowsHeight());
    return S_OK;
}

HRESULT Decoder::Decode(UINT width, UINT height, PictureBlock& into)
{
    StreamSource source(stream.Get(), origin);
    driver.Restart();
    return ResultOf(into.Read(driver, source, static_cast<int>(width), static_cast<int>(height), WicPixelOrder));
}

HRESULT Decoder::GetThumbnail(IWICBitmapSource** thumbnail)
{
    if (AnyNull(thumbnail))
        return E_INVALIDARG;
    *thumbnail = nullptr;
    if (!Initialized())
        return WINCODEC_ERR_NOTINITIALIZED;
    if (!format.picture.hasLevels)
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    PictureBlock decoded;
    {
        const std::lock_guard<std::mutex> held(lock);
        UINT width = ThumbnailSide;
        UINT height = ThumbnailSide;
        ClosestLevel(width, height);
        // Without a smaller level the picture is its own thumbnail, which the caller already has.
        if (width == static_cast<UINT>(info.width) && height == static_cast<UINT>(info.height))
            return WINCODEC_ERR_CODECNOTHUMBNAIL;
        const HRESULT result = Decode(width, height, decoded);
        if (FAILED(result))
            return result;
    }
    return LevelSource::Create(IID_PPV_ARGS(thumbnail), std::move(decoded));
}

HRESULT Decoder::GetClosestSize(UINT* width, UINT* height)
{
    if (AnyNull(width, height))
        return E_INVALIDARG;
    if (!Initialized())
        return WINCODEC_ERR_NOTINITIALIZED;
    const std::lock_guard<std::mutex> held(lock);
    return ClosestLevel(*width, *height);
}

HRESULT Decoder::CopyPixels(const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* pixelFormat,
                            WICBitmapTransformOptions transform, UINT stride, UINT bufferBytes, BYTE* buffer)
{
    if (!Initialized())
        return WINCODEC_ERR_NOTINITIALIZED;
    if (transform != WICBitmapTransformRotate0)
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    if (pixelFormat != nullptr && *pixelFormat != PixelFormatOf(info))
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (width == static_cast<UINT>(info.width) && height == static_cast<UINT>(info.height))
        return CopyPixels(rect, stride, bufferBytes, buffer);
    const std::lock_guard<std::mutex> held(lock);
    // Only a size GetClosestSize answers is a level.
    UINT closestWidth = width;
    UINT closestHeight = height;
    const HRESULT closest = ClosestLevel(closestWidth, closestHeight);
    if (FAILED(closest))
        return closest;
    if (closestWidth != width || closestHeight != height)
        return E_INVALIDARG;
    if (level.Width() != static_cast<int>(width) || level.Height() != static_cast<int>(height)) {
        PictureBlock decoded;
        const HRESULT result = Decode(width, height, decoded);
        if (FAILED(result))
            return result;
        level = std::move(decoded);
    }
    return CopyFrom(level, rect, stride, bufferBytes, buffer);
}

}  // namespace

HRESULT CreateWicDecoder(const WicFormat& format, REFIID interfaceId, void** object)
{
    return Decoder::Create(interfaceId, object, format);
}
