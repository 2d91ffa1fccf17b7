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

// Whether `format`'s magic lies at `offset` of the stream.
bool HasMagicAt(IStream* stream, const PictureFormat& format, std::uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    std::uint8_t magic[4] = {};
    ULONG read = 0;
    return SUCCEEDED(stream->Seek(to, STREAM_SEEK_SET, nullptr)) &&
           SUCCEEDED(stream->Read(magic, sizeof magic, &read)) && read >= format.magicBytes && format.hasMagic(magic);
}

// The IStream WIC hands a decoder, read from `origin`, where it stood at Initialize: the
// position QueryCapability found the magic at.
class StreamSource final : public PictureSource {
public:
    StreamSource(IStream* stream, std::uint64_t origin) : stream(stream), origin(origin) { }

    bool Seek(std::uint64_t offset) override
    {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(origin + offset);
        return SUCCEEDED(stream->Seek(to, STREAM_SEEK_SET, nullptr));
    }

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
        LARGE_INTEGER none{};
        ULARGE_INTEGER here{};
        ULARGE_INTEGER end{};
        if (FAILED(stream->Seek(none, STREAM_SEEK_CUR, &here)) || FAILED(stream->Seek(none, STREAM_SEEK_END, &end)))
            return false;
        LARGE_INTEGER back{};
        back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
        bytes = end.QuadPart;
        return SUCCEEDED(stream->Seek(back, STREAM_SEEK_SET, nullptr));
    }

    IStream* stream;
    std::uint64_t origin;
};

// A level decoded on its own and handed over as a bitmap: a texture's thumbnail.
class LevelSource final : public BitmapSource<LevelSource, IWICBitmapSource> {
public:
    explicit LevelSource(DecodedPicture&& picture) : picture(std::move(picture)) { }

    PictureShape Shape() const { return {picture.Width(), picture.Height(), picture.HasAlpha()}; }
    HRESULT Pixels(const DecodedPicture*& pixels) const
    {
        pixels = &picture;
        return S_OK;
    }

private:
    const DecodedPicture picture;
};

// Holds the stream from Initialize on, and the picture once it is decoded; both only change
// under the lock.
class Decoder final : public ComObject<Decoder, IWICBitmapDecoder> {
public:
    explicit Decoder(const WicFormat& format) : format(format), file(format.picture) { }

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
    const PictureShape& Info() const { return info; }
    // The picture itself, decoded on the first call.
    HRESULT WholePicture(const DecodedPicture*& picture);
    HRESULT ReadInfo(RowsRequest request, PictureShape& requested);
    HRESULT DecodeLevel(RowsRequest request, DecodedPicture& level);

private:
    const WicFormat& format;
    SRWLOCK lock = SRWLOCK_INIT;
    ComPtr<IStream> stream;
    std::uint64_t origin = 0;
    PictureFile file;
    PictureShape info;
    bool pictureTried = false;
    HRESULT pictureResult = E_FAIL;
    DecodedPicture picture;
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

    const PictureShape& Shape() const { return decoder->Info(); }
    HRESULT Pixels(const DecodedPicture*& picture) { return decoder->WholePicture(picture); }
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
    DecodedPicture level;
};

HRESULT Decoder::QueryCapability(IStream* stream, DWORD* capability)
{
    if (AnyNull(stream, capability))
        return E_INVALIDARG;
    *capability = 0;
    // The stream is left where it was found.
    LARGE_INTEGER none{};
    ULARGE_INTEGER start{};
    HRESULT result = stream->Seek(none, STREAM_SEEK_CUR, &start);
    if (FAILED(result))
        return result;
    std::uint8_t magic[4] = {};
    ULONG read = 0;
    result = stream->Read(magic, sizeof magic, &read);
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
    const HRESULT restored = stream->Seek(back, STREAM_SEEK_SET, nullptr);
    if (FAILED(result))
        return result;
    if (FAILED(restored))
        return restored;
    if (read >= format.picture.magicBytes && format.picture.hasMagic(magic))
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
    LARGE_INTEGER none{};
    ULARGE_INTEGER at{};
    const HRESULT result = from->Seek(none, STREAM_SEEK_CUR, &at);
    if (FAILED(result))
        return result;
    // The picture begins where the stream stands, as QueryCapability tested it. A WIC that
    // matched the registered pattern (at the stream's start) and left the stream past it, as
    // Wine's does, hands over a stream whose picture begins at its start.
    const std::uint64_t start = HasMagicAt(from, format.picture, at.QuadPart) ? at.QuadPart : 0;
    StreamSource source(from, start);
    if (!source.Seek(0))
        return WINCODEC_ERR_STREAMREAD;
    const Refusal refusal = file.Open(source);
    if (refusal != Refusal::None)
        return ResultOf(refusal);
    origin = start;
    info = file.Info({});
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

HRESULT Decoder::WholePicture(const DecodedPicture*& whole)
{
    Locked locked(lock);
    if (!pictureTried) {
        pictureTried = true;
        StreamSource source(stream.Get(), origin);
        pictureResult = ResultOf(file.Decode(source, {}, picture));
        // The file changed under the decoder since Initialize read its size.
        if (SUCCEEDED(pictureResult) && (picture.Width() != info.width || picture.Height() != info.height))
            pictureResult = WINCODEC_ERR_BADIMAGE;
    }
    whole = &picture;
    return pictureResult;
}

HRESULT Decoder::ReadInfo(RowsRequest request, PictureShape& requested)
{
    Locked locked(lock);
    requested = file.Info(request);
    return S_OK;
}

HRESULT Decoder::DecodeLevel(RowsRequest request, DecodedPicture& decoded)
{
    Locked locked(lock);
    StreamSource source(stream.Get(), origin);
    return ResultOf(file.Decode(source, request, decoded));
}

HRESULT Frame::GetThumbnail(IWICBitmapSource** thumbnail)
{
    if (AnyNull(thumbnail))
        return E_INVALIDARG;
    *thumbnail = nullptr;
    if (!decoder->Format().picture.hasLevels)
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    const RowsRequest request{ThumbnailSide, ThumbnailSide};
    PictureShape chosen;
    const HRESULT read = decoder->ReadInfo(request, chosen);
    if (FAILED(read))
        return read;
    // Without a smaller level the picture is its own thumbnail, which the caller already has.
    if (chosen.rowsWidth == chosen.width && chosen.rowsHeight == chosen.height)
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    DecodedPicture decoded;
    const HRESULT result = decoder->DecodeLevel(request, decoded);
    if (FAILED(result))
        return result;
    return LevelSource::Create(IID_PPV_ARGS(thumbnail), std::move(decoded));
}

HRESULT Frame::GetClosestSize(UINT* width, UINT* height)
{
    if (AnyNull(width, height) || *width == 0 || *height == 0)
        return E_INVALIDARG;
    const PictureShape& info = decoder->Info();
    if (*width >= static_cast<UINT>(info.width) && *height >= static_cast<UINT>(info.height)) {
        *width = static_cast<UINT>(info.width);
        *height = static_cast<UINT>(info.height);
        return S_OK;
    }
    // Both are below the picture's sides here, so they fit an int.
    PictureShape chosen;
    const HRESULT result = decoder->ReadInfo({static_cast<int>(*width), static_cast<int>(*height)}, chosen);
    if (FAILED(result))
        return result;
    *width = static_cast<UINT>(chosen.rowsWidth);
    *height = static_cast<UINT>(chosen.rowsHeight);
    return S_OK;
}

HRESULT Frame::CopyPixels(const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* pixelFormat,
                          WICBitmapTransformOptions transform, UINT stride, UINT bufferBytes, BYTE* buffer)
{
    if (transform != WICBitmapTransformRotate0)
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    if (pixelFormat != nullptr && *pixelFormat != PixelFormatOf(decoder->Info().hasAlpha))
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    const PictureShape& info = decoder->Info();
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
        DecodedPicture decoded;
        const HRESULT result = decoder->DecodeLevel({static_cast<int>(width), static_cast<int>(height)}, decoded);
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
