#include "wic/WicDecoder.h"

#include "wic/WicBitmapSource.h"
#include "wic/WicSourceTransform.h"

#include <wincodec.h>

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

HRESULT SeekTo(IStream* stream, std::uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return stream->Seek(to, STREAM_SEEK_SET, nullptr);
}

// Where the stream stands, or (STREAM_SEEK_END) ends.
HRESULT PositionOf(IStream* stream, std::uint64_t& at, DWORD origin = STREAM_SEEK_CUR)
{
    LARGE_INTEGER none{};
    ULARGE_INTEGER here{};
    const HRESULT result = stream->Seek(none, origin, &here);
    at = here.QuadPart;
    return result;
}

// Whether `format`'s magic lies at `offset` of the stream; the read's failure otherwise.
HRESULT FindMagicAt(IStream* stream, const PictureFormat& format, std::uint64_t offset, bool& found)
{
    found = false;
    std::uint8_t magic[4] = {};
    ULONG read = 0;
    HRESULT result = SeekTo(stream, offset);
    if (SUCCEEDED(result))
        result = stream->Read(magic, sizeof magic, &read);
    found = SUCCEEDED(result) && read >= format.magicBytes && format.hasMagic(magic);
    return result;
}

// The IStream WIC hands a decoder, read from `origin`, where it stood at Initialize: the
// position QueryCapability found the magic at.
class StreamSource final : public PictureSource {
public:
    StreamSource(IStream* stream, std::uint64_t origin) : stream(stream), origin(origin) { }

    bool Seek(std::uint64_t offset) override { return SUCCEEDED(SeekTo(stream, origin + offset)); }

    bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override
    {
        ULONG read = 0;
        // S_FALSE: fewer bytes than asked for, the stream has ended.
        const HRESULT result = stream->Read(buffer, static_cast<ULONG>(capacity), &read);
        got = read;
        return SUCCEEDED(result);
    }

    // A stream that cannot tell its size is measured by seeking to its end and back: WIC's
    // streams seek, so a costly picture's bytes need not be held until they could stand for it.
    bool Length(std::uint64_t& bytes) override
    {
        std::uint64_t size = 0;
        if (!Size(size) || size < origin)
            return false;
        bytes = size - origin;
        return true;
    }

private:
    bool Size(std::uint64_t& bytes)
    {
        STATSTG status{};
        if (SUCCEEDED(stream->Stat(&status, STATFLAG_NONAME))) {
            bytes = status.cbSize.QuadPart;
            return true;
        }
        std::uint64_t here = 0;
        return SUCCEEDED(PositionOf(stream, here)) && SUCCEEDED(PositionOf(stream, bytes, STREAM_SEEK_END)) &&
               SUCCEEDED(SeekTo(stream, here));
    }

    IStream* stream;
    std::uint64_t origin;
};

// A level decoded on its own and handed over as a bitmap: a texture's thumbnail.
class LevelSource final : public BitmapSource<LevelSource, IWICBitmapSource> {
public:
    explicit LevelSource(PictureBlock&& picture) : picture(std::move(picture)) { }

    BitmapShape Shape() const
    {
        return {picture.Width(), picture.Height(), picture.HasAlpha(), picture.PaletteEntries()};
    }
    HRESULT Pixels(const PictureBlock*& pixels) const
    {
        pixels = &picture;
        return S_OK;
    }

private:
    const PictureBlock picture;
};

// Holds the stream from Initialize on, and the picture once it is decoded; both only change
// under the lock.
class Decoder final : public ComObject<Decoder, IWICBitmapDecoder> {
public:
    explicit Decoder(const WicFormat& format) : format(format), driver(format.picture) { }

    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override;
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override;
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* container) override
    {
        return Answer(container, format.container);
    }
    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override;
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        return Answer(reader, nullptr, WINCODEC_ERR_UNSUPPORTEDOPERATION);
    }
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override
    {
        return Answer(preview, nullptr, WINCODEC_ERR_UNSUPPORTEDOPERATION);
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override
    {
        return Answer(count, 0U);
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override
    {
        // The frame offers the thumbnail: the container holds none of its own.
        return Answer(thumbnail, nullptr, WINCODEC_ERR_CODECNOTHUMBNAIL);
    }
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

    // For the frame, once Initialize has succeeded.
    const WicFormat& Format() const { return format; }
    const BitmapShape& Info() const { return info; }
    // The picture itself, decoded on the first call.
    HRESULT WholePicture(const PictureBlock*& picture);
    // The size of the level a request of `width` x `height` gets (0 x 0: the picture), told
    // without a read, and that level decoded.
    void LevelSize(int width, int height, int& levelWidth, int& levelHeight);
    HRESULT DecodeLevel(int width, int height, PictureBlock& level);

private:
    const WicFormat& format;
    SRWLOCK lock = SRWLOCK_INIT;
    ComPtr<IStream> stream;
    std::uint64_t origin = 0;
    // The header read once, at Initialize; every level after it from there.
    PictureDriver driver;
    BitmapShape info;
    bool pictureTried = false;
    HRESULT pictureResult = E_FAIL;
    PictureBlock picture;
};

// A lock held for one scope.
class Locked {
public:
    explicit Locked(SRWLOCK& lock) : lock(lock) { AcquireSRWLockExclusive(&lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { ReleaseSRWLockExclusive(&lock); }

private:
    SRWLOCK& lock;
};

// The one frame. A texture's frame also hands over its levels: a thumbnail, and through
// IWICBitmapSourceTransform the level a scaled copy asks for, kept until another is asked for.
class Frame final : public BitmapSource<Frame, IWICBitmapFrameDecode, IWICBitmapSourceTransform> {
public:
    explicit Frame(Decoder* decoder) : decoder(decoder) { }

    // Only a format with smaller levels has scaled copies to hand over.
    bool HidesInterface(REFIID id) const
    {
        return id == __uuidof(IWICBitmapSourceTransform) && !decoder->Format().picture.hasLevels;
    }

    const BitmapShape& Shape() const { return decoder->Info(); }
    HRESULT Pixels(const PictureBlock*& picture) { return decoder->WholePicture(picture); }
    using BitmapSource::CopyPixels;

    // IWICBitmapFrameDecode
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
    ComPtr<Decoder> decoder;
    SRWLOCK lock = SRWLOCK_INIT;
    PictureBlock level;
};

HRESULT Decoder::QueryCapability(IStream* stream, DWORD* capability)
{
    if (AnyNull(stream, capability))
        return E_INVALIDARG;
    *capability = 0;
    // The stream is left where it was found.
    std::uint64_t start = 0;
    bool found = false;
    HRESULT result = PositionOf(stream, start);
    if (FAILED(result))
        return result;
    result = FindMagicAt(stream, format.picture, start, found);
    const HRESULT restored = SeekTo(stream, start);
    if (FAILED(result))
        return result;
    if (FAILED(restored))
        return restored;
    if (found)
        *capability = WICBitmapDecoderCapabilityCanDecodeAllImages;
    return S_OK;
}

HRESULT Decoder::Initialize(IStream* from, WICDecodeOptions)
{
    if (AnyNull(from))
        return E_INVALIDARG;
    Locked locked(lock);
    if (stream)
        return WINCODEC_ERR_WRONGSTATE;
    std::uint64_t at = 0;
    bool found = false;
    const HRESULT result = PositionOf(from, at);
    if (FAILED(result))
        return result;
    // The picture begins where the stream stands, as QueryCapability tested it. A WIC that
    // matched the registered pattern (at the stream's start) and left the stream past it, as
    // Wine's does, hands over a stream whose picture begins at its start.
    FindMagicAt(from, format.picture, at, found);
    const std::uint64_t start = found ? at : 0;
    StreamSource source(from, start);
    if (!source.Seek(0))
        return WINCODEC_ERR_STREAMREAD;
    if (!driver.ReadSize(source))
        return ResultOf(driver.Refused());
    origin = start;
    info = {driver.Width(), driver.Height(), driver.HasAlpha(), driver.PaletteEntries()};
    stream = ComPtr<IStream>(from);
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

HRESULT Decoder::GetFrameCount(UINT* count)
{
    if (AnyNull(count))
        return E_INVALIDARG;
    Locked locked(lock);
    if (!stream)
        return WINCODEC_ERR_NOTINITIALIZED;
    *count = 1;
    return S_OK;
}

HRESULT Decoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame)
{
    if (AnyNull(frame))
        return E_INVALIDARG;
    *frame = nullptr;
    {
        Locked locked(lock);
        if (!stream)
            return WINCODEC_ERR_NOTINITIALIZED;
    }
    if (index != 0)
        return WINCODEC_ERR_FRAMEMISSING;
    return Frame::Create(IID_PPV_ARGS(frame), this);
}

HRESULT Decoder::WholePicture(const PictureBlock*& whole)
{
    Locked locked(lock);
    if (!pictureTried) {
        pictureTried = true;
        StreamSource source(stream.Get(), origin);
        driver.Restart();
        pictureResult = ResultOf(picture.Read(driver, source, 0, 0, WicPixelOrder));
        // The file changed under the decoder since Initialize read its size.
        if (SUCCEEDED(pictureResult) && (picture.Width() != info.width || picture.Height() != info.height))
            pictureResult = WINCODEC_ERR_BADIMAGE;
    }
    whole = &picture;
    return pictureResult;
}

void Decoder::LevelSize(int width, int height, int& levelWidth, int& levelHeight)
{
    Locked locked(lock);
    driver.Restart();
    driver.Request(width, height);
    levelWidth = driver.RowsWidth();
    levelHeight = driver.RowsHeight();
}

HRESULT Decoder::DecodeLevel(int width, int height, PictureBlock& decoded)
{
    Locked locked(lock);
    StreamSource source(stream.Get(), origin);
    driver.Restart();
    return ResultOf(decoded.Read(driver, source, width, height, WicPixelOrder));
}

HRESULT Frame::GetThumbnail(IWICBitmapSource** thumbnail)
{
    if (AnyNull(thumbnail))
        return E_INVALIDARG;
    *thumbnail = nullptr;
    if (!decoder->Format().picture.hasLevels)
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    int width = 0;
    int height = 0;
    decoder->LevelSize(ThumbnailSide, ThumbnailSide, width, height);
    // Without a smaller level the picture is its own thumbnail, which the caller already has.
    if (width == decoder->Info().width && height == decoder->Info().height)
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    PictureBlock decoded;
    const HRESULT result = decoder->DecodeLevel(ThumbnailSide, ThumbnailSide, decoded);
    if (FAILED(result))
        return result;
    return LevelSource::Create(IID_PPV_ARGS(thumbnail), std::move(decoded));
}

HRESULT Frame::GetClosestSize(UINT* width, UINT* height)
{
    if (AnyNull(width, height) || *width == 0 || *height == 0)
        return E_INVALIDARG;
    const BitmapShape& info = decoder->Info();
    if (*width >= static_cast<UINT>(info.width) && *height >= static_cast<UINT>(info.height)) {
        *width = static_cast<UINT>(info.width);
        *height = static_cast<UINT>(info.height);
        return S_OK;
    }
    // Both are below the picture's sides here, so they fit an int.
    int levelWidth = 0;
    int levelHeight = 0;
    decoder->LevelSize(static_cast<int>(*width), static_cast<int>(*height), levelWidth, levelHeight);
    *width = static_cast<UINT>(levelWidth);
    *height = static_cast<UINT>(levelHeight);
    return S_OK;
}

HRESULT Frame::CopyPixels(const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* pixelFormat,
                          WICBitmapTransformOptions transform, UINT stride, UINT bufferBytes, BYTE* buffer)
{
    if (transform != WICBitmapTransformRotate0)
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    if (pixelFormat != nullptr && *pixelFormat != PixelFormatOf(decoder->Info()))
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    const BitmapShape& info = decoder->Info();
    if (width == static_cast<UINT>(info.width) && height == static_cast<UINT>(info.height))
        return CopyPixels(rect, stride, bufferBytes, buffer);
    // Only a size GetClosestSize answers is a level.
    UINT closestWidth = width;
    UINT closestHeight = height;
    const HRESULT closest = GetClosestSize(&closestWidth, &closestHeight);
    if (FAILED(closest))
        return closest;
    if (closestWidth != width || closestHeight != height)
        return E_INVALIDARG;
    Locked locked(lock);
    if (level.Width() != static_cast<int>(width) || level.Height() != static_cast<int>(height)) {
        PictureBlock decoded;
        const HRESULT result = decoder->DecodeLevel(static_cast<int>(width), static_cast<int>(height), decoded);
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
