#include "wic/WicDecoder.h"

#include "wic/WicModule.h"
#include "wic/WicSourceTransform.h"

#include <wincodec.h>

#include <atomic>
#include <new>
#include <utility>

namespace {

// The smallest level of a texture's chain at least this large in both sides is its thumbnail:
// as large as the small previews that ask for one (an embedded JPEG thumbnail is 160 x 120),
// and far cheaper than the picture.
constexpr int ThumbnailSide = 128;
constexpr double ScreenDpi = 96.0;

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

HRESULT ResultOf(CopyResult result)
{
    switch (result) {
    case CopyResult::Copied: return S_OK;
    case CopyResult::BadRectangle:
    case CopyResult::BadStride: return E_INVALIDARG;
    case CopyResult::SmallBuffer: return WINCODEC_ERR_INSUFFICIENTBUFFER;
    }
    return E_FAIL;
}

const GUID& PixelFormatOf(bool hasAlpha)
{
    return hasAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
}

// Copies `rect` of `picture` (all of it when `rect` is null) into the caller's buffer.
HRESULT CopyFrom(const DecodedPicture& picture, const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer)
{
    if (buffer == nullptr)
        return E_INVALIDARG;
    const PixelRect area = rect == nullptr ? PixelRect{0, 0, picture.Width(), picture.Height()}
                                           : PixelRect{rect->X, rect->Y, rect->Width, rect->Height};
    return ResultOf(picture.Copy(area, stride, bufferBytes, buffer));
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

// A COM object's reference count; every live object also counts in the module.
class References {
public:
    References() { ModuleAddRef(); }
    References(const References&) = delete;
    References& operator=(const References&) = delete;
    ~References() { ModuleRelease(); }

    ULONG Add() { return ++count; }
    ULONG Remove() { return --count; }

private:
    std::atomic<ULONG> count{1};
};

// A level decoded on its own and handed over as a bitmap: a texture's thumbnail.
class LevelSource final : public IWICBitmapSource {
public:
    explicit LevelSource(DecodedPicture&& picture) : picture(std::move(picture)) { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (id != __uuidof(IUnknown) && id != __uuidof(IWICBitmapSource)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IWICBitmapSource*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references.Add(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = references.Remove();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override
    {
        if (width == nullptr || height == nullptr)
            return E_INVALIDARG;
        *width = static_cast<UINT>(picture.Width());
        *height = static_cast<UINT>(picture.Height());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* pixelFormat) override
    {
        if (pixelFormat == nullptr)
            return E_INVALIDARG;
        *pixelFormat = PixelFormatOf(picture.HasAlpha());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override
    {
        if (dpiX == nullptr || dpiY == nullptr)
            return E_INVALIDARG;
        *dpiX = *dpiY = ScreenDpi;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer) override
    {
        return CopyFrom(picture, rect, stride, bufferBytes, buffer);
    }

private:
    References references;
    const DecodedPicture picture;
};

// Holds the stream from Initialize on, and the picture once it is decoded; both only change
// under the lock.
class Decoder final : public IWICBitmapDecoder {
public:
    explicit Decoder(const WicFormat& format) : format(format), file(format.picture) { }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder()
    {
        if (stream != nullptr)
            stream->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (id != __uuidof(IUnknown) && id != __uuidof(IWICBitmapDecoder)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IWICBitmapDecoder*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references.Add(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = references.Remove();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override;
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override;
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* container) override
    {
        if (container == nullptr)
            return E_INVALIDARG;
        *container = format.container;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override;
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        return NoObject(reader, WINCODEC_ERR_UNSUPPORTEDOPERATION);
    }
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override
    {
        return NoObject(preview, WINCODEC_ERR_UNSUPPORTEDOPERATION);
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override
    {
        if (count == nullptr)
            return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override
    {
        // The frame offers the thumbnail: the container holds none of its own.
        return NoObject(thumbnail, WINCODEC_ERR_CODECNOTHUMBNAIL);
    }
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

    // For the frame, once Initialize has succeeded.
    const WicFormat& Format() const { return format; }
    const PictureInfo& Info() const { return info; }
    // The picture itself, decoded on the first call.
    HRESULT WholePicture(const DecodedPicture*& picture);
    HRESULT ReadInfo(RowsRequest request, PictureInfo& requested);
    HRESULT DecodeLevel(RowsRequest request, DecodedPicture& level);

    template <class Object>
    static HRESULT NoObject(Object** object, HRESULT result)
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = nullptr;
        return result;
    }

private:
    References references;
    const WicFormat& format;
    SRWLOCK lock = SRWLOCK_INIT;
    IStream* stream = nullptr;
    std::uint64_t origin = 0;
    PictureFile file;
    PictureInfo info;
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
class Frame final : public IWICBitmapFrameDecode, public IWICBitmapSourceTransform {
public:
    explicit Frame(Decoder* decoder) : decoder(decoder) { decoder->AddRef(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() { decoder->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (id == __uuidof(IUnknown) || id == __uuidof(IWICBitmapSource) || id == __uuidof(IWICBitmapFrameDecode))
            *object = static_cast<IWICBitmapFrameDecode*>(this);
        else if (id == __uuidof(IWICBitmapSourceTransform) && decoder->Format().picture.hasLevels)
            *object = static_cast<IWICBitmapSourceTransform*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references.Add(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = references.Remove();
        if (left == 0)
            delete this;
        return left;
    }

    // IWICBitmapSource
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override
    {
        if (width == nullptr || height == nullptr)
            return E_INVALIDARG;
        *width = static_cast<UINT>(decoder->Info().width);
        *height = static_cast<UINT>(decoder->Info().height);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* pixelFormat) override
    {
        return GetClosestPixelFormat(pixelFormat);
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override
    {
        if (dpiX == nullptr || dpiY == nullptr)
            return E_INVALIDARG;
        *dpiX = *dpiY = ScreenDpi;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer) override
    {
        const DecodedPicture* picture = nullptr;
        const HRESULT decoded = decoder->WholePicture(picture);
        if (FAILED(decoded))
            return decoded;
        return CopyFrom(*picture, rect, stride, bufferBytes, buffer);
    }

    // IWICBitmapFrameDecode
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        return Decoder::NoObject(reader, WINCODEC_ERR_UNSUPPORTEDOPERATION);
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override
    {
        if (count == nullptr)
            return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;

    // IWICBitmapSourceTransform
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* pixelFormat,
                                         WICBitmapTransformOptions transform, UINT stride, UINT bufferBytes,
                                         BYTE* buffer) override;
    HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* pixelFormat) override
    {
        if (pixelFormat == nullptr)
            return E_INVALIDARG;
        *pixelFormat = PixelFormatOf(decoder->Info().hasAlpha);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) override
    {
        if (supported == nullptr)
            return E_INVALIDARG;
        // Scaling only: a level is stored one way up.
        *supported = transform == WICBitmapTransformRotate0 ? TRUE : FALSE;
        return S_OK;
    }

private:
    References references;
    Decoder* decoder;
    SRWLOCK lock = SRWLOCK_INIT;
    DecodedPicture level;
};

HRESULT Decoder::QueryCapability(IStream* stream, DWORD* capability)
{
    if (stream == nullptr || capability == nullptr)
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
    if (from == nullptr)
        return E_INVALIDARG;
    Locked locked(lock);
    if (stream != nullptr)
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
    stream = from;
    stream->AddRef();
    return S_OK;
}

HRESULT Decoder::GetDecoderInfo(IWICBitmapDecoderInfo** decoderInfo)
{
    if (decoderInfo == nullptr)
        return E_INVALIDARG;
    *decoderInfo = nullptr;
    // What WIC knows of this decoder is what registration wrote, read back through WIC.
    IWICImagingFactory* factory = nullptr;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IWICImagingFactory), reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    IWICComponentInfo* component = nullptr;
    result = factory->CreateComponentInfo(format.decoder, &component);
    factory->Release();
    if (FAILED(result))
        return result;
    result = component->QueryInterface(__uuidof(IWICBitmapDecoderInfo), reinterpret_cast<void**>(decoderInfo));
    component->Release();
    return result;
}

HRESULT Decoder::GetFrameCount(UINT* count)
{
    if (count == nullptr)
        return E_INVALIDARG;
    Locked locked(lock);
    if (stream == nullptr)
        return WINCODEC_ERR_NOTINITIALIZED;
    *count = 1;
    return S_OK;
}

HRESULT Decoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame)
{
    if (frame == nullptr)
        return E_INVALIDARG;
    *frame = nullptr;
    {
        Locked locked(lock);
        if (stream == nullptr)
            return WINCODEC_ERR_NOTINITIALIZED;
    }
    if (index != 0)
        return WINCODEC_ERR_FRAMEMISSING;
    Frame* made = new (std::nothrow) Frame(this);
    if (made == nullptr)
        return E_OUTOFMEMORY;
    *frame = made;
    return S_OK;
}

HRESULT Decoder::WholePicture(const DecodedPicture*& whole)
{
    Locked locked(lock);
    if (!pictureTried) {
        pictureTried = true;
        StreamSource source(stream, origin);
        pictureResult = ResultOf(file.Decode(source, {}, picture));
        // The file changed under the decoder since Initialize read its size.
        if (SUCCEEDED(pictureResult) && (picture.Width() != info.width || picture.Height() != info.height))
            pictureResult = WINCODEC_ERR_BADIMAGE;
    }
    whole = &picture;
    return pictureResult;
}

HRESULT Decoder::ReadInfo(RowsRequest request, PictureInfo& requested)
{
    Locked locked(lock);
    requested = file.Info(request);
    return S_OK;
}

HRESULT Decoder::DecodeLevel(RowsRequest request, DecodedPicture& decoded)
{
    Locked locked(lock);
    StreamSource source(stream, origin);
    return ResultOf(file.Decode(source, request, decoded));
}

HRESULT Frame::GetThumbnail(IWICBitmapSource** thumbnail)
{
    if (thumbnail == nullptr)
        return E_INVALIDARG;
    *thumbnail = nullptr;
    if (!decoder->Format().picture.hasLevels)
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    const RowsRequest request{ThumbnailSide, ThumbnailSide};
    PictureInfo chosen;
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
    LevelSource* source = new (std::nothrow) LevelSource(std::move(decoded));
    if (source == nullptr)
        return E_OUTOFMEMORY;
    *thumbnail = source;
    return S_OK;
}

HRESULT Frame::GetClosestSize(UINT* width, UINT* height)
{
    if (width == nullptr || height == nullptr || *width == 0 || *height == 0)
        return E_INVALIDARG;
    const PictureInfo& info = decoder->Info();
    if (*width >= static_cast<UINT>(info.width) && *height >= static_cast<UINT>(info.height)) {
        *width = static_cast<UINT>(info.width);
        *height = static_cast<UINT>(info.height);
        return S_OK;
    }
    // Both are below the picture's sides here, so they fit an int.
    PictureInfo chosen;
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
    const PictureInfo& info = decoder->Info();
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
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    Decoder* decoder = new (std::nothrow) Decoder(format);
    if (decoder == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = decoder->QueryInterface(interfaceId, object);
    decoder->Release();
    return result;
}
