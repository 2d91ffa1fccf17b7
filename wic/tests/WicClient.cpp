// WicClient: a WIC program of ours that uses the decoders as other programs do, through the
// imaging factory, for the tests under Wine:
//   WicClient decode OUTDIR FILE...  each file through CreateDecoderFromFilename and a format
//                                    converter to 32bppBGRA, written as OUTDIR\NAME.bmp, the
//                                    24-bit bitmap spihost writes; the frame's own format and
//                                    every pixel, alpha too, held to the format's row stream
//   WicClient hostile FILE...        each file gives an error or a picture, never a crash
//   WicClient checks WORKDIR ZIT PIC  the decoder's methods on a texture with mipmaps and a PIC
//                                    file: rectangles, strides, small buffers, thumbnails and
//                                    scaled copies
//   WicClient absent FILE...         no decoder is found for the files (before registration
//                                    and after it is removed)
//   WicClient load FILE              the file decoded once as a viewer takes it: its frame's
//                                    own format, palette and pixels (for the instruction figures)
// Files are named as Windows names them. Prints what it found; exits 1 on any fault.
#include "fixtures/ZitFixtures.h"
#include "pic/PicStream.h"
#include "spi/Frame.h"
#include "wic/ComObject.h"
#include "wic/WicGuids.h"
#include "wic/WicSourceTransform.h"
#include "zit/ZitHeader.h"
#include "zit/ZitStream.h"

#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts every failed expectation in every mode. After the client is released, main prints the
// total and turns any nonzero count into exit code 1.
int faults = 0;

// Prints one FAULT line and counts it. It returns void, so a void method can stop at its first
// fatal problem with `return Fault(...)`.
void Fault(const std::string& what)
{
    std::printf("FAULT %s\n", what.c_str());
    ++faults;
}

// Records a fault only when the condition fails. Later checks still run, so one run reports every
// difference rather than only the first.
void Expect(bool holds, const std::string& what)
{
    if (!holds)
        Fault(what);
}

// Formats the code as eight uppercase hex digits, so E_INVALIDARG reads 0x80070057. Codes are
// always printed this way in fault lines and in the hostile mode's output.
std::string Hex(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// Widens each char to one wchar_t unchanged, with no code page conversion. The wide name therefore
// carries the command line's bytes as they are.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Keeps what follows the last backslash or slash, or the whole path when there is neither. For
// example, "out\\a.zit" gives "a.zit".
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the whole file in 64 KiB chunks. A file that cannot be opened gives an empty vector rather
// than an error, and DecodeByStream then fails on it for want of a magic and a header.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t chunk[65536];
        for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + count);
        std::fclose(file);
    }
    return bytes;
}

// Answers true only when every byte was written and fclose succeeded. fclose is checked because
// buffered bytes are only flushed there.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// A picture as 32bppBGRA rows, top-down, without padding.
struct Pixels {
    // Width and height of the rows actually held. After a level Request these are that level's
    // size, not the texture's.
    int width = 0;
    int height = 0;
    // False for a format without alpha. DecodeByStream then fills every alpha byte with 0xFF.
    bool hasAlpha = false;
    int paletteEntries = 0;  // a palettized texture's: its frame is 8bppIndexed
    std::vector<std::uint8_t> bgra;
};

// The file decoded by its format's row stream directly, as the decoders' reference: the
// rows (of the level `request` chooses, when given) in BGRA.
bool DecodeByStream(const std::vector<std::uint8_t>& file, Pixels& out, int requestWidth = 0, int requestHeight = 0)
{
    // A file beginning with the ZIT magic goes to ZitStream. Every other file, even an unreadable
    // one, is tried as PIC, whose stream then fails to reach Sized.
    std::unique_ptr<RowStream> stream;
    if (file.size() >= 2 && IsZitMagic(file.data()))
        stream = std::make_unique<ZitStream>();
    else
        stream = std::make_unique<PicStream>();
    // The first Feed stops once the header is read. The count it answers is where the second Feed
    // resumes, after the target has been set.
    const std::size_t taken = stream->Feed(file.data(), file.size());
    // Fails before touching `out` when the header was not accepted, so `out` keeps its defaults.
    if (stream->Stage() != StreamStage::Sized)
        return false;
    if (requestWidth > 0)
        stream->Request(requestWidth, requestHeight, file.size());
    out.width = stream->RowsWidth();
    out.height = stream->RowsHeight();
    out.hasAlpha = stream->HasAlpha();
    out.paletteEntries = stream->PaletteEntries();
    // Zero-filled first, so rows a cut-short file never delivers stay zero in the reference, as
    // they should in the decoder's copy.
    out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    // The target's stride is exactly width * 4, so the rows land packed, as Pixels requires.
    stream->Start(RowTarget{out.bgra.data(), static_cast<std::size_t>(out.width) * 4, PixelOrder::Bgra});
    stream->Feed(file.data() + taken, file.size() - taken);
    stream->Finish();
    // A picture without alpha is made opaque here, because Decode compares it with a 32bppBGRA
    // conversion, where a picture without alpha comes out opaque.
    if (!out.hasAlpha) {
        for (std::size_t i = 3; i < out.bgra.size(); i += 4)
            out.bgra[i] = 0xFF;
    }
    // Only Done counts as success. A file cut short still leaves its decoded rows in `out` but
    // answers false.
    return stream->Stage() == StreamStage::Done;
}

// Writes BGRA rows as the 24-bit bottom-up bitmap spihost writes of the plug-ins' DIB.
bool WriteBmp(const std::string& path, const Pixels& pixels)
{
    // Each 24-bit row is padded to BitmapStride's length; imageBytes is that stride times the
    // height.
    const std::int64_t stride = BitmapStride(pixels.width);
    const auto imageBytes = static_cast<std::uint32_t>(stride * pixels.height);
    // Allocates the 14-byte file header, the bitmap header and the rows, all zeroed, so the
    // padding bytes of every row stay zero.
    std::vector<std::uint8_t> bytes(14 + BitmapHeaderBytes + imageBytes, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Offset 2 holds the whole file's size and offset 10 where the rows begin, right after both
    // headers.
    StoreU32Le(bytes.data() + 2, static_cast<std::uint32_t>(bytes.size()));
    StoreU32Le(bytes.data() + 10, 14 + BitmapHeaderBytes);
    WriteBitmapHeader(bytes.data() + 14, pixels.width, pixels.height, imageBytes);
    for (int y = 0; y < pixels.height; ++y) {
        // Bottom-up: picture row 0 goes to the file's last row. For a height of 3, y = 0 lands at
        // row 2.
        std::uint8_t* row = bytes.data() + 14 + BitmapHeaderBytes + (pixels.height - 1 - y) * stride;
        const std::uint8_t* from = pixels.bgra.data() + static_cast<std::size_t>(y) * pixels.width * 4;
        for (int x = 0; x < pixels.width; ++x)
            std::memcpy(row + x * 3, from + x * 4, 3);
    }
    return WriteFile(path, bytes);
}

// Wraps one imaging factory. Start must succeed before any other method, because every check
// reaches WIC through `factory`.
class Client {
public:
    bool Start()
    {
        // COM must already be initialized on this thread, which main does before creating the
        // client.
        const HRESULT result =
            CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.Out()));
        if (FAILED(result))
            Fault("no imaging factory: " + Hex(result));
        return SUCCEEDED(result);
    }

    // Creates a decoder for the file, then frame 0. The first failure is answered and later steps
    // are skipped, so callers must test the result before using either pointer.
    HRESULT Open(const std::string& path, ComPtr<IWICBitmapDecoder>& decoder, ComPtr<IWICBitmapFrameDecode>& frame)
    {
        // No vendor is preferred, so WIC picks whichever registered decoder matches the file.
        // Metadata is read only on demand.
        HRESULT result = factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                            WICDecodeMetadataCacheOnDemand, decoder.Out());
        if (SUCCEEDED(result))
            result = decoder->GetFrame(0, frame.Out());
        return result;
    }

    // The frame converted to 32bppBGRA, as a program that wants one format asks for it.
    HRESULT Convert(IWICBitmapSource* source, Pixels& out)
    {
        // Converts without dithering and with no palette supplied. The size is read from the
        // converter, not from the source.
        ComPtr<IWICFormatConverter> converter;
        HRESULT result = factory->CreateFormatConverter(converter.Out());
        if (SUCCEEDED(result))
            result = converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom);
        UINT width = 0;
        UINT height = 0;
        if (SUCCEEDED(result))
            result = converter->GetSize(&width, &height);
        if (FAILED(result))
            return result;
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        out.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
        // Asks for packed rows, stride width * 4, into a buffer of exactly width * height * 4
        // bytes, the layout Pixels uses.
        return converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(out.bgra.size()), out.bgra.data());
    }

    void Decode(const std::string& outDir, const std::string& path)
    {
        const std::string name = BaseName(path);
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        HRESULT result = Open(path, decoder, frame);
        // The frame's own format is read before conversion, because the converter always answers
        // 32bppBGRA.
        WICPixelFormatGUID own{};
        if (SUCCEEDED(result))
            result = frame->GetPixelFormat(&own);
        Pixels decoded;
        if (SUCCEEDED(result))
            result = Convert(frame.Get(), decoded);
        // One fault per file. The remaining files on the command line are still decoded.
        if (FAILED(result))
            return Fault(name + ": " + Hex(result));
        Pixels reference;
        // The reference reads the file again from disk, independently of WIC, and decodes it with
        // the row stream directly.
        Expect(DecodeByStream(ReadFile(path), reference), name + ": the row stream does not decode it");
        const bool indexed = own == GUID_WICPixelFormat8bppIndexed;
        const bool frameAlpha = own == GUID_WICPixelFormat32bppBGRA;
        Expect(indexed || frameAlpha || own == GUID_WICPixelFormat24bppBGR,
               name + ": the frame's format is neither indexed, BGRA nor BGR");
        // An indexed frame must correspond exactly to a texture that has palette entries. A
        // palettized texture offered as direct colour counts as a widened palette.
        Expect(indexed == (reference.paletteEntries != 0),
               name +
                   (indexed ? ": the frame is indexed but the texture has no palette" : ": the palette was widened"));
        // The alpha check is skipped for indexed frames, whose palette carries the alpha.
        // Otherwise BGRA must go with alpha and BGR with none.
        Expect(indexed || frameAlpha == reference.hasAlpha,
               name + ": the frame's format has alpha " + (frameAlpha ? "but the file has none" : "missing"));
        Expect(decoded.width == reference.width && decoded.height == reference.height && decoded.bgra == reference.bgra,
               name + ": the pixels (alpha included) differ from the row stream's");
        // The bitmap keeps the whole file name: "a.zit" is written as OUTDIR\a.zit.bmp.
        Expect(WriteBmp(outDir + "\\" + name + ".bmp", decoded), name + ": the bitmap could not be written");
        std::printf("%s: %dx%d %s\n", name.c_str(), decoded.width, decoded.height,
                    indexed      ? "indexed"
                    : frameAlpha ? "BGRA"
                                 : "BGR");
    }

    // An error, or a picture whose every pixel is copied.
    void Hostile(const std::string& path)
    {
        // Asserts nothing: any error code is an acceptable answer. Only a crash, which ends the
        // process before its summary, would fail this mode.
        const std::string name = BaseName(path);
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        HRESULT result = Open(path, decoder, frame);
        UINT width = 0;
        UINT height = 0;
        if (SUCCEEDED(result))
            result = frame->GetSize(&width, &height);
        Pixels pixels;
        if (SUCCEEDED(result))
            result = Convert(frame.Get(), pixels);
        if (FAILED(result))
            std::printf("%s: error %s\n", name.c_str(), Hex(result).c_str());
        else
            std::printf("%s: picture %ux%u\n", name.c_str(), width, height);
    }

    // Only WINCODEC_ERR_COMPONENTNOTFOUND passes. Success, or any other error such as a failure to
    // read the file, counts as a fault.
    void Absent(const std::string& path)
    {
        ComPtr<IWICBitmapDecoder> decoder;
        const HRESULT result = factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                                  WICDecodeMetadataCacheOnDemand, decoder.Out());
        Expect(result == WINCODEC_ERR_COMPONENTNOTFOUND,
               BaseName(path) + ": a decoder answered (" + Hex(result) + "), none should");
    }

    void Checks(const std::string& workDir, const std::string& zitPath, const std::string& picPath);

    // Decodes the frame in its own format, with no conversion, as a viewer would. An indexed
    // frame's palette is copied too, so that path is exercised.
    void Load(const std::string& path)
    {
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICPalette> palette;
        WICPixelFormatGUID format{};
        UINT width = 0;
        UINT height = 0;
        HRESULT result = Open(path, decoder, frame);
        if (SUCCEEDED(result))
            result = frame->GetPixelFormat(&format);
        if (SUCCEEDED(result))
            result = frame->GetSize(&width, &height);
        const bool indexed = format == GUID_WICPixelFormat8bppIndexed;
        if (SUCCEEDED(result) && indexed)
            result = factory->CreatePalette(palette.Out());
        if (SUCCEEDED(result) && indexed)
            result = frame->CopyPalette(palette.Get());
        // Bytes per pixel from the format: 1 for indexed, 3 for BGR, and 4 for anything else.
        const UINT bytes = indexed ? 1 : format == GUID_WICPixelFormat24bppBGR ? 3 : 4;
        // Rows are rounded up to a multiple of 4 bytes. A 5-pixel BGR row needs 15 bytes and gets
        // (15 + 3) & ~3 = 16.
        const UINT stride = (width * bytes + 3) & ~3u;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
        if (SUCCEEDED(result))
            result = frame->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data());
        if (FAILED(result))
            return Fault(BaseName(path) + ": " + Hex(result));
        // Prints only the size and pixel width; the decoded bytes themselves are not compared in
        // this mode.
        std::printf("%s: %ux%u, %u bytes a pixel\n", BaseName(path).c_str(), width, height, bytes);
    }

private:
    void CheckDecoder(const std::string& path, const GUID& container, const wchar_t* friendlyName);
    void CheckCopyPixels(IWICBitmapFrameDecode* frame, const Pixels& reference);
    void CheckLevels(IWICBitmapFrameDecode* frame, const std::vector<std::uint8_t>& file);
    void CheckThumbnail(const std::string& workDir);
    void CheckRefusals();
    void CheckPositionAndAlpha();
    void CheckThreads(IWICBitmapDecoder* decoder, const Pixels& reference);
    void CheckIndexed();
    void CheckBeforeInitialize();
    void CheckUnload(const std::string& zitPath);
    HRESULT OpenBytes(const Bytes& bytes, ComPtr<IWICStream>& stream, ComPtr<IWICBitmapDecoder>& decoder,
                      ComPtr<IWICBitmapFrameDecode>& frame);
    // The source's own 8bppIndexed pixels through its palette, as BGRA; false unless it is indexed.
    HRESULT IndexedAsBgra(IWICBitmapSource* source, Pixels& out, UINT& colors, BOOL& alpha);

    // Created by Start, and released only when the client is destroyed, before main calls
    // CoUninitialize.
    ComPtr<IWICImagingFactory> factory;
};

// Checks the decoder's container format, its single frame, its registered friendly name and 96
// dpi. It then probes QueryCapability and Initialize on a freshly created decoder that has seen no
// file yet.
void Client::CheckDecoder(const std::string& path, const GUID& container, const wchar_t* friendlyName)
{
    const std::string name = BaseName(path);
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    HRESULT result = Open(path, decoder, frame);
    if (FAILED(result))
        return Fault(name + ": " + Hex(result));
    GUID format{};
    Expect(SUCCEEDED(decoder->GetContainerFormat(&format)) && format == container, name + ": GetContainerFormat");
    UINT count = 0;
    Expect(SUCCEEDED(decoder->GetFrameCount(&count)) && count == 1, name + ": GetFrameCount is not 1");
    ComPtr<IWICBitmapFrameDecode> second;
    // Only frame 0 exists, so index 1 must give WINCODEC_ERR_FRAMEMISSING and no other error.
    Expect(decoder->GetFrame(1, second.Out()) == WINCODEC_ERR_FRAMEMISSING, name + ": GetFrame(1) did not fail");
    ComPtr<IWICBitmapDecoderInfo> info;
    // Holds 64 characters, so a registered name of 64 or more characters makes GetFriendlyName
    // fail and counts as a fault.
    wchar_t registered[64] = {};
    UINT length = 0;
    result = decoder->GetDecoderInfo(info.Out());
    if (SUCCEEDED(result))
        result = info->GetFriendlyName(64, registered, &length);
    Expect(SUCCEEDED(result) && std::wcscmp(registered, friendlyName) == 0, name + ": GetDecoderInfo " + Hex(result));
    double dpiX = 0;
    double dpiY = 0;
    Expect(SUCCEEDED(frame->GetResolution(&dpiX, &dpiY)) && dpiX == 96.0 && dpiY == 96.0, name + ": not 96 dpi");
    // A fresh decoder's QueryCapability, by the magic alone, on the file and on another kind.
    ComPtr<IWICBitmapDecoder> fresh;
    ComPtr<IWICStream> stream;
    DWORD capability = 0;
    // Created by container GUID rather than by file content, so QueryCapability sees the file
    // first.
    result = factory->CreateDecoder(container, nullptr, fresh.Out());
    if (SUCCEEDED(result))
        result = factory->CreateStream(stream.Out());
    if (SUCCEEDED(result))
        result = stream->InitializeFromFilename(Wide(path).c_str(), GENERIC_READ);
    if (SUCCEEDED(result))
        result = fresh->QueryCapability(stream.Get(), &capability);
    Expect(SUCCEEDED(result) && (capability & WICBitmapDecoderCapabilityCanDecodeAllImages) != 0,
           name + ": QueryCapability " + Hex(result));
    // sizeof includes the terminating zero, so the stream is 23 bytes.
    BYTE text[] = "Plain text, no picture";
    ComPtr<IWICStream> other;
    // Starts nonzero, so a QueryCapability that returns without writing the value cannot pass the
    // zero check.
    capability = 1;
    result = factory->CreateStream(other.Out());
    if (SUCCEEDED(result))
        result = other->InitializeFromMemory(text, sizeof text);
    if (SUCCEEDED(result))
        result = fresh->QueryCapability(other.Get(), &capability);
    Expect(SUCCEEDED(result) && capability == 0, name + ": QueryCapability takes text");
    // Initialize is tried only if QueryCapability succeeded. It must then refuse the text too, not
    // just rate it at zero.
    if (SUCCEEDED(result))
        result = fresh->Initialize(other.Get(), WICDecodeMetadataCacheOnDemand);
    Expect(FAILED(result), name + ": a decoder took text");
}

void Client::CheckCopyPixels(IWICBitmapFrameDecode* frame, const Pixels& reference)
{
    // The texture's own format is 32bppBGRA: the reference's bytes as they are.
    const int width = reference.width;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // A fill byte no decoder output is expected to contain. Any byte still equal to it was never
    // written.
    constexpr std::uint8_t Untouched = 0xCD;
    struct Case {
        const char* name;
        WICRect rect;
        UINT stride;
        std::int64_t bufferChange;  // bytes beyond (or short of) what the rectangle needs
        HRESULT expected;
    };
    // Each case gives a rectangle, a stride, a buffer size relative to what the rectangle needs,
    // and the answer CopyPixels must give.
    const Case cases[] = {
        {"whole picture", {0, 0, width, reference.height}, static_cast<UINT>(rowBytes), 0, S_OK},
        {"inner rectangle, wider stride", {5, 7, 20, 9}, 20 * 4 + 12, 0, S_OK},
        {"last column and row", {width - 1, reference.height - 1, 1, 1}, 4, 0, S_OK},
        {"one byte short", {5, 7, 20, 9}, 20 * 4 + 12, -1, WINCODEC_ERR_INSUFFICIENTBUFFER},
        {"stride shorter than a row", {0, 0, 20, 2}, 20 * 4 - 1, 0, E_INVALIDARG},
        {"past the right edge", {width - 4, 0, 5, 1}, 5 * 4, 0, E_INVALIDARG},
        {"past the bottom", {0, reference.height - 1, 1, 2}, 4, 0, E_INVALIDARG},
        {"negative origin", {-1, 0, 2, 1}, 8, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // A negative width counts as zero bytes a row, so the size arithmetic never goes negative.
        const std::size_t rectRow = static_cast<std::size_t>(c.rect.Width > 0 ? c.rect.Width : 0) * 4;
        // The last row needs only its own bytes, not a full stride. For the inner rectangle: 92 *
        // (9 - 1) + 20 * 4 = 816 bytes, so "one byte short" passes 815.
        const std::size_t needed =
            c.rect.Height > 0 ? static_cast<std::size_t>(c.stride) * (c.rect.Height - 1) + rectRow : 0;
        const auto bufferBytes = static_cast<std::size_t>(static_cast<std::int64_t>(needed) + c.bufferChange);
        // A guard past the buffer: no write may reach it, whatever the answer.
        std::vector<std::uint8_t> buffer(bufferBytes + 64, Untouched);
        const HRESULT result = frame->CopyPixels(&c.rect, c.stride, static_cast<UINT>(bufferBytes), buffer.data());
        Expect(result == c.expected, std::string("CopyPixels ") + c.name + ": " + Hex(result));
        bool guardKept = true;
        for (std::size_t i = bufferBytes; i < buffer.size(); ++i)
            guardKept = guardKept && buffer[i] == Untouched;
        Expect(guardKept, std::string("CopyPixels ") + c.name + ": wrote past the buffer");
        // A refused call must not write anything at all, so the whole buffer, not just the guard,
        // must still hold the fill byte.
        if (FAILED(c.expected)) {
            bool allKept = true;
            for (std::uint8_t byte : buffer)
                allKept = allKept && byte == Untouched;
            Expect(allKept, std::string("CopyPixels ") + c.name + ": wrote before failing");
            continue;
        }
        bool same = true;
        for (int y = 0; y < c.rect.Height; ++y) {
            const std::uint8_t* row = buffer.data() + static_cast<std::size_t>(y) * c.stride;
            // The reference row for buffer row y is row rect.Y + y, starting rect.X pixels in.
            const std::uint8_t* expected = reference.bgra.data() + (c.rect.Y + y) * rowBytes + c.rect.X * 4;
            same = same && std::memcmp(row, expected, rectRow) == 0;
            // The stride's gap between rows is the caller's, left as it was.
            for (std::size_t i = rectRow; y + 1 < c.rect.Height && i < c.stride; ++i)
                same = same && row[i] == Untouched;
        }
        Expect(same, std::string("CopyPixels ") + c.name + ": wrong bytes");
    }
    // A null rectangle means the whole picture, at a stride of exactly one row.
    std::vector<std::uint8_t> whole(rowBytes * reference.height);
    Expect(SUCCEEDED(frame->CopyPixels(nullptr, static_cast<UINT>(rowBytes), static_cast<UINT>(whole.size()),
                                       whole.data())) &&
               whole == reference.bgra,
           "CopyPixels without a rectangle is not the whole picture");
}

// The mipmap chain through IWICBitmapSourceTransform: the closest sizes are the levels', and
// a level's pixels are the row stream's of that level.
void Client::CheckLevels(IWICBitmapFrameDecode* frame, const std::vector<std::uint8_t>& file)
{
    ComPtr<IWICBitmapSourceTransform> transform;
    // The frame must answer IWICBitmapSourceTransform; without it the level checks cannot run, so
    // the method stops.
    HRESULT result = frame->QueryInterface(IID_PPV_ARGS(transform.Out()));
    if (FAILED(result))
        return Fault("the texture's frame has no IWICBitmapSourceTransform: " + Hex(result));
    struct Case {
        UINT asked;
        UINT closest;
    };
    // The sample is 64 x 64 with every level down to 1 x 1.
    for (const Case& c : {Case{16, 16}, Case{20, 32}, Case{1, 1}, Case{64, 64}, Case{500, 64}}) {
        // GetClosestSize reads and rewrites both values, so they start at the asked size.
        UINT width = c.asked;
        UINT height = c.asked;
        result = transform->GetClosestSize(&width, &height);
        Expect(SUCCEEDED(result) && width == c.closest && height == c.closest,
               "GetClosestSize " + std::to_string(c.asked) + ": " + std::to_string(width) + " " + Hex(result));
        Pixels reference;
        // The row stream decodes the same level, giving the bytes the scaled copy must equal.
        DecodeByStream(file, reference, static_cast<int>(c.closest), static_cast<int>(c.closest));
        std::vector<std::uint8_t> level(static_cast<std::size_t>(c.closest) * c.closest * 4);
        // Passed in as 32bppBGRA, the texture's own format, so the copy needs no conversion.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        result = transform->CopyPixels(nullptr, c.closest, c.closest, &format, WICBitmapTransformRotate0, c.closest * 4,
                                       static_cast<UINT>(level.size()), level.data());
        Expect(SUCCEEDED(result) && level == reference.bgra,
               "the scaled copy of " + std::to_string(c.closest) + " is not that level: " + Hex(result));
    }
    std::vector<std::uint8_t> some(20 * 20 * 4);
    // 20 x 20 is no level's size, so the copy must be refused with E_INVALIDARG rather than
    // resampled.
    result = transform->CopyPixels(nullptr, 20, 20, nullptr, WICBitmapTransformRotate0, 80,
                                   static_cast<UINT>(some.size()), some.data());
    Expect(result == E_INVALIDARG, "a scaled copy of no level's size: " + Hex(result));
    // Starts as TRUE, so a call that leaves the value untouched is caught as a claimed rotation.
    BOOL supported = TRUE;
    Expect(SUCCEEDED(transform->DoesSupportTransform(WICBitmapTransformRotate90, &supported)) && !supported,
           "DoesSupportTransform claims a rotation");
    ComPtr<IWICBitmapSource> thumbnail;
    // 64 x 64 has no level of the thumbnail's size: the picture is its own.
    Expect(frame->GetThumbnail(thumbnail.Out()) == WINCODEC_ERR_CODECNOTHUMBNAIL, "a 64 x 64 texture has a thumbnail");
}

// A texture large enough for its chain to hold a thumbnail: 256 x 256 RGB565, every level.
void Client::CheckThumbnail(const std::string& workDir)
{
    // Builds nine levels, 256 down to 1 pixels a side, of 16-bit values derived from the index and
    // level. Levels therefore differ and a wrong level shows.
    Bytes pixels;
    int side = 256;
    // side reaches 0 after 1 (1 / 2), which ends the loop after the 1 x 1 level.
    for (int level = 0; side >= 1; ++level, side /= 2) {
        for (int i = 0; i < side * side; ++i)
            AppendLe16(pixels, static_cast<std::uint32_t>((i * 2654435761u + level * 977u) >> 16));
    }
    const std::string path = workDir + "\\chain-256.zit";
    // Written to WORKDIR, so the decoder is found through the file name, as in the other modes.
    if (!WriteFile(path, ZitFile(0x1002, 0, ZitMipmapFlag, 256, 256, {}, pixels)))
        return Fault("the 256 x 256 texture could not be written");
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    HRESULT result = Open(path, decoder, frame);
    ComPtr<IWICBitmapSource> thumbnail;
    if (SUCCEEDED(result))
        result = frame->GetThumbnail(thumbnail.Out());
    Pixels got;
    if (SUCCEEDED(result))
        result = Convert(thumbnail.Get(), got);
    Pixels reference;
    // The thumbnail must equal the 128 x 128 level the row stream decodes, the first level below
    // 256.
    DecodeByStream(ReadFile(path), reference, 128, 128);
    Expect(SUCCEEDED(result) && got.width == 128 && got.height == 128 && got.bgra == reference.bgra,
           "the thumbnail of a 256 x 256 texture is not its 128 x 128 level: " + Hex(result));
    // The file holds one picture: the container's thumbnail is the frame's.
    ComPtr<IWICBitmapSource> containers;
    Pixels fromContainer;
    // Only tried after the frame's thumbnail succeeded, so a container that merely repeats a
    // failure is not counted twice.
    if (SUCCEEDED(result))
        result = decoder->GetThumbnail(containers.Out());
    if (SUCCEEDED(result))
        result = Convert(containers.Get(), fromContainer);
    Expect(SUCCEEDED(result) && fromContainer.width == 128 && fromContainer.bgra == reference.bgra,
           "the container's thumbnail is not the frame's: " + Hex(result));
}

// Refused headers found by their magic: the decoder's own error, at once, without the
// picture's memory. Over the ceiling of every host: 4-bit textures of 65535 x 65535 and of
// 32768 x 32768, whose zeros could stand for it; a code no codec reads is no picture.
void Client::CheckRefusals()
{
    Bytes picTooShort = {0x53, 0x80, 0xF6, 0x34, 0, 0, 0, 0};
    Bytes zitTooShort = ZitHeaderFile(0x2084, 0, 0, 8, 8);
    // Keeps 10 bytes of the header: the magic is present but the header is incomplete.
    zitTooShort.resize(10);
    Bytes zeroFilled32k = ZitHeaderFile(0x8402, 16, 0, 32768, 32768);
    // 64 zero bytes plus 33 MiB of zeros follow the header, so the size refusal is checked on a
    // long file and not only on a bare header.
    zeroFilled32k.resize(zeroFilled32k.size() + 64 + (std::size_t{33} << 20), 0);
    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    };
    const Case cases[] = {
        {"a 65535 x 65535 texture in 16 bytes", ZitHeaderFile(0x2084, 0, 0, 65535, 65535), WINCODEC_ERR_BADIMAGE},
        {"a texture 0 pixels wide", ZitFile(0x2084, 0, 0, 0, 10, {}, Bytes(64, 0x7F)), WINCODEC_ERR_BADIMAGE},
        {"a texture header cut short", zitTooShort, WINCODEC_ERR_BADIMAGE},
        {"a PIC header cut short", picTooShort, WINCODEC_ERR_BADIMAGE},
        {"a 4-bit 32768 x 32768 texture of zeros", zeroFilled32k, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {"a 4-bit 65535 x 65535 texture", ZitHeaderFile(0x8402, 16, 0, 65535, 65535), WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {"a texture of format 0x1234", ZitFile(0x1234, 0, 0, 2, 2, {}, Bytes(64, 0x7F)),
         WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT},
        {"text beginning \"ZT\"",
         Bytes{'Z', 'T', 'o', 'o', ' ', 'm', 'a', 'n', 'y', ' ', 'w', 'o', 'r', 'd', 's', '.', '\n'},
         WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT},
    };
    // Each case goes through a memory stream and CreateDecoderFromStream, as a program reading
    // from memory would. The answer must be exactly the expected code.
    for (const Case& c : cases) {
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapDecoder> decoder;
        HRESULT result = factory->CreateStream(stream.Out());
        if (SUCCEEDED(result))
            result =
                stream->InitializeFromMemory(const_cast<BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()));
        if (SUCCEEDED(result))
            result =
                factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out());
        Expect(result == c.expected, std::string(c.name) + ": " + Hex(result) + ", not " + Hex(c.expected));
    }
}

// A decoder of a stream Initialized where a texture begins, past other bytes, as QueryCapability
// found it: the picture from there, with the alpha a host shows (an opaque ARGB4444 texel is
// opaque). A thumbnail of a texture whose chain the file cuts short is no blank picture.
void Client::CheckPositionAndAlpha()
{
    Bytes texels;
    // Four 16-bit texels for a 2 x 2 picture. Their alpha nibbles are F, 8, 0 and F.
    for (const std::uint32_t value : {0xF123u, 0x8FFFu, 0x0ABCu, 0xF000u})
        AppendLe16(texels, value);
    const Bytes texture = ZitFile(0x1042, 0, 0, 2, 2, {}, texels);
    // 37 bytes of 0xEE come first, so the texture begins at offset 37 and not at the stream's
    // start.
    Bytes bytes(37, 0xEE);
    bytes.insert(bytes.end(), texture.begin(), texture.end());
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    DWORD capability = 0;
    LARGE_INTEGER at{};
    at.QuadPart = 37;
    HRESULT result = factory->CreateStream(stream.Out());
    if (SUCCEEDED(result))
        result = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (SUCCEEDED(result))
        result = factory->CreateDecoder(ZitContainerFormat, nullptr, decoder.Out());
    // The stream is positioned at the texture before QueryCapability and Initialize. Both must
    // take that position as the file's start.
    if (SUCCEEDED(result))
        result = stream->Seek(at, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result))
        result = decoder->QueryCapability(stream.Get(), &capability);
    if (SUCCEEDED(result))
        result = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, frame.Out());
    std::vector<std::uint8_t> pixels(2 * 2 * 4);
    if (SUCCEEDED(result))
        result = frame->CopyPixels(nullptr, 8, static_cast<UINT>(pixels.size()), pixels.data());
    // Each alpha nibble is widened by repetition: F gives 0xFF, 8 gives 0x88, 0 gives 0x00. The
    // colour channels appear as 0x10, 0x20, 0x30 and 0xF0.
    const std::vector<std::uint8_t> shown = {0x30, 0x20, 0x10, 0xFF, 0xF0, 0xF0, 0xF0, 0x88,
                                             0xC0, 0xB0, 0xA0, 0x00, 0x00, 0x00, 0x00, 0xFF};
    // capability must be nonzero: QueryCapability, too, has to find the magic at the current
    // position.
    Expect(SUCCEEDED(result) && capability != 0 && pixels == shown,
           "a texture Initialized past 37 other bytes is not its picture, alpha widened: " + Hex(result));
    // 256 x 256 RGB565 with its chain cut after level 0: no level of its own to offer.
    const Bytes cut = ZitFile(0x1002, 0, ZitMipmapFlag, 256, 256, {}, Bytes(256 * 256 * 2, 0x5A));
    ComPtr<IWICStream> cutStream;
    ComPtr<IWICBitmapDecoder> cutDecoder;
    ComPtr<IWICBitmapFrameDecode> cutFrame;
    ComPtr<IWICBitmapSource> thumbnail;
    result = factory->CreateStream(cutStream.Out());
    if (SUCCEEDED(result))
        result = cutStream->InitializeFromMemory(const_cast<BYTE*>(cut.data()), static_cast<DWORD>(cut.size()));
    if (SUCCEEDED(result))
        result = factory->CreateDecoderFromStream(cutStream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                  cutDecoder.Out());
    if (SUCCEEDED(result))
        result = cutDecoder->GetFrame(0, cutFrame.Out());
    if (SUCCEEDED(result))
        result = cutFrame->GetThumbnail(thumbnail.Out());
    Expect(result == WINCODEC_ERR_CODECNOTHUMBNAIL,
           "a texture whose chain is cut short offers a thumbnail: " + Hex(result));
    // The container is asked even when the frame correctly refused. An earlier failure such as a
    // failed open skips it and stays the reported result.
    if (SUCCEEDED(result) || result == WINCODEC_ERR_CODECNOTHUMBNAIL)
        result = cutDecoder->GetThumbnail(thumbnail.Out());
    Expect(result == WINCODEC_ERR_CODECNOTHUMBNAIL,
           "the container of a texture whose chain is cut short offers a thumbnail: " + Hex(result));
}

// One decoder, its frames asked for and copied from several threads at once: each gets the
// whole picture.
void Client::CheckThreads(IWICBitmapDecoder* decoder, const Pixels& reference)
{
    // Every thread writes only its own slot of `same`, so the array needs no lock.
    constexpr int Threads = 4;
    bool same[Threads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // Each thread asks the shared decoder for its own frame and copies the whole picture into
        // its own buffer.
        threads.emplace_back([decoder, &reference, &same, t] {
            ComPtr<IWICBitmapFrameDecode> frame;
            std::vector<std::uint8_t> pixels(reference.bgra.size());
            same[t] = SUCCEEDED(decoder->GetFrame(0, frame.Out())) &&
                      SUCCEEDED(frame->CopyPixels(nullptr, static_cast<UINT>(reference.width) * 4,
                                                  static_cast<UINT>(pixels.size()), pixels.data())) &&
                      pixels == reference.bgra;
        });
    }
    // All threads are joined before `same` is read, so every slot is final.
    for (std::thread& thread : threads)
        thread.join();
    for (bool holds : same)
        Expect(holds, "a frame copied on its own thread is not the picture");
}

// Like Open, but from bytes in memory through a WIC stream. The stream, decoder and frame are
// handed back so they outlive the call.
HRESULT Client::OpenBytes(const Bytes& bytes, ComPtr<IWICStream>& stream, ComPtr<IWICBitmapDecoder>& decoder,
                          ComPtr<IWICBitmapFrameDecode>& frame)
{
    HRESULT result = factory->CreateStream(stream.Out());
    if (SUCCEEDED(result))
        result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (SUCCEEDED(result))
        result = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out());
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, frame.Out());
    return result;
}

// Answers E_FAIL for a source that is not 8bppIndexed, before any palette is made. It also returns
// the palette's entry count and its alpha flag.
HRESULT Client::IndexedAsBgra(IWICBitmapSource* source, Pixels& out, UINT& colors, BOOL& alpha)
{
    WICPixelFormatGUID format{};
    HRESULT result = source->GetPixelFormat(&format);
    if (SUCCEEDED(result) && format != GUID_WICPixelFormat8bppIndexed)
        return E_FAIL;
    ComPtr<IWICPalette> palette;
    if (SUCCEEDED(result))
        result = factory->CreatePalette(palette.Out());
    if (SUCCEEDED(result))
        result = source->CopyPalette(palette.Get());
    WICColor table[256] = {};
    // Reads up to 256 entries. `colors` gets the palette's actual count, which bounds the indices
    // below.
    if (SUCCEEDED(result))
        result = palette->GetColors(256, table, &colors);
    if (SUCCEEDED(result))
        result = palette->HasAlpha(&alpha);
    UINT width = 0;
    UINT height = 0;
    if (SUCCEEDED(result))
        result = source->GetSize(&width, &height);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    if (SUCCEEDED(result))
        result = source->CopyPixels(nullptr, width, static_cast<UINT>(indices.size()), indices.data());
    if (FAILED(result))
        return result;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bgra.clear();
    for (std::uint8_t index : indices) {
        // An index at or past the palette's count fails the whole conversion instead of reading
        // the table's zeroed tail.
        if (index >= colors)
            return E_FAIL;
        // A WICColor is 0xAARRGGBB, so taking its bytes from the low end gives blue, green, red,
        // alpha: the BGRA layout Pixels uses.
        for (int shift : {0, 8, 16, 24})
            out.bgra.push_back(static_cast<std::uint8_t>(table[index] >> shift));
    }
    return S_OK;
}

// Palettized textures are indexed frames: 8bppIndexed, with the palette's colours as a host
// shows them (alpha widened, opaque where the layout has none), whose indices give the row
// stream's pixels; a converter to 32bppBGRA gives the same, and so does a thumbnail.
void Client::CheckIndexed()
{
    Bytes argb4444Palette;
    // 256 16-bit entries that differ from one another, for the 256 x 256 case.
    for (std::uint32_t i = 0; i < 256; ++i)
        AppendLe16(argb4444Palette, (i * 0x1111u) ^ (i << 9));
    Bytes chain;
    // One index byte per pixel for each level from 256 down to 1, so the chain is complete and a
    // thumbnail is expected.
    for (int side = 256; side >= 1; side /= 2) {
        for (int i = 0; i < side * side; ++i)
            chain.push_back(static_cast<std::uint8_t>(i * 7 + side));
    }
    Bytes rgb565Palette;
    for (std::uint32_t i = 0; i < 16; ++i)
        AppendLe16(rgb565Palette, i * 0x0F0Fu);
    Bytes rgb888Palette;
    // 256 three-byte entries, 768 bytes in all.
    for (std::uint32_t i = 0; i < 256 * 3; ++i)
        rgb888Palette.push_back(static_cast<std::uint8_t>(i * 13));
    struct Case {
        const char* name;
        Bytes bytes;
        UINT colors;
        BOOL alpha;
        bool thumbnail;
    };
    // Each case names its expected palette count and alpha flag, and whether a thumbnail level
    // exists to check.
    const Case cases[] = {
        {"pal8-argb4444 256 x 256 with its chain",
         ZitFile(0x8842, 256, ZitMipmapFlag, 256, 256, argb4444Palette, chain), 256, TRUE, true},
        {"pal4-rgb565 5 x 3, rows beginning mid-byte",
         ZitFile(0x8402, 16, 0, 5, 3, rgb565Palette, Bytes{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}), 16, FALSE,
         false},
        {"pal8-rgb888 7 x 5 cut short after 20 pixels", ZitFile(0x8803, 256, 0, 7, 5, rgb888Palette, Bytes(20, 0xC3)),
         256, FALSE, false},
        {"pal8-rgb565 of 3 entries, an index past them",
         ZitFile(0x8802, 3, 0, 2, 2, Bytes{1, 2, 3, 4, 5, 6}, Bytes{0, 1, 2, 200}), 256, FALSE, false},
    };
    for (const Case& c : cases) {
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        HRESULT result = OpenBytes(c.bytes, stream, decoder, frame);
        Pixels reference;
        // The row stream gives the direct colour picture that the indices, looked up in the
        // palette, must reproduce.
        DecodeByStream(c.bytes, reference);
        Pixels indexed;
        UINT colors = 0;
        BOOL alpha = FALSE;
        if (SUCCEEDED(result))
            result = IndexedAsBgra(frame.Get(), indexed, colors, alpha);
        Expect(SUCCEEDED(result) && colors == c.colors && alpha == c.alpha && indexed.bgra == reference.bgra,
               std::string(c.name) + ": the indexed frame is not the picture: " + Hex(result));
        // The frame's palette is the one of every frame the file holds: the container's.
        ComPtr<IWICPalette> framePalette;
        ComPtr<IWICPalette> containerPalette;
        WICColor frameColors[256] = {};
        WICColor containerColors[256] = {};
        UINT containerCount = 0;
        if (SUCCEEDED(result))
            result = factory->CreatePalette(framePalette.Out());
        if (SUCCEEDED(result))
            result = factory->CreatePalette(containerPalette.Out());
        if (SUCCEEDED(result))
            result = frame->CopyPalette(framePalette.Get());
        if (SUCCEEDED(result))
            result = decoder->CopyPalette(containerPalette.Get());
        if (SUCCEEDED(result))
            result = framePalette->GetColors(256, frameColors, &colors);
        if (SUCCEEDED(result))
            result = containerPalette->GetColors(256, containerColors, &containerCount);
        // Both arrays are zeroed beforehand, so comparing all 256 entries also catches a count
        // that differs.
        Expect(SUCCEEDED(result) && containerCount == colors &&
                   std::memcmp(frameColors, containerColors, sizeof frameColors) == 0,
               std::string(c.name) + ": the container's palette is not the frame's: " + Hex(result));
        Pixels converted;
        if (SUCCEEDED(result))
            result = Convert(frame.Get(), converted);
        Expect(SUCCEEDED(result) && converted.bgra == reference.bgra,
               std::string(c.name) + ": converted to BGRA, not the picture: " + Hex(result));
        // A rectangle of indices is the same indices as the whole's.
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(reference.width) * reference.height);
        // Skips the first row and column. For 5 x 3 the rectangle is 4 x 2, from (1, 1).
        const WICRect rect{1, 1, reference.width - 1, reference.height - 1};
        std::vector<std::uint8_t> part(static_cast<std::size_t>(rect.Width) * rect.Height);
        result = frame->CopyPixels(nullptr, reference.width, static_cast<UINT>(whole.size()), whole.data());
        if (SUCCEEDED(result))
            result = frame->CopyPixels(&rect, rect.Width, static_cast<UINT>(part.size()), part.data());
        bool same = SUCCEEDED(result);
        // Row y of the part must equal row y + 1 of the whole, starting one index in.
        for (int y = 0; same && y < rect.Height; ++y)
            same = std::memcmp(part.data() + y * rect.Width, whole.data() + (y + 1) * reference.width + 1,
                               rect.Width) == 0;
        Expect(same, std::string(c.name) + ": a rectangle of indices differs from the whole's: " + Hex(result));
        // Only the case with a full chain has a 128 x 128 level to compare the thumbnail with.
        if (!c.thumbnail)
            continue;
        ComPtr<IWICBitmapSource> thumbnail;
        Pixels level;
        Pixels levelReference;
        DecodeByStream(c.bytes, levelReference, 128, 128);
        result = frame->GetThumbnail(thumbnail.Out());
        // The thumbnail must itself be indexed: IndexedAsBgra fails on a thumbnail widened to
        // direct colour.
        if (SUCCEEDED(result))
            result = IndexedAsBgra(thumbnail.Get(), level, colors, alpha);
        Expect(SUCCEEDED(result) && level.width == 128 && level.bgra == levelReference.bgra,
               std::string(c.name) + ": the thumbnail is not its indexed 128 x 128 level: " + Hex(result));
    }
}

void Client::Checks(const std::string& workDir, const std::string& zitPath, const std::string& picPath)
{
    // First, while no other object of the module lives.
    CheckUnload(zitPath);
    CheckDecoder(zitPath, ZitContainerFormat, ZitDecoderName);
    CheckDecoder(picPath, PicContainerFormat, PicDecoderName);
    const std::vector<std::uint8_t> file = ReadFile(zitPath);
    Pixels reference;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    const HRESULT result = Open(zitPath, decoder, frame);
    // The later checks need the sample to open and to carry alpha, since CheckCopyPixels treats
    // its frame as 32bppBGRA.
    if (FAILED(result) || !DecodeByStream(file, reference) || !reference.hasAlpha)
        return Fault("the texture with mipmaps (with alpha) does not open: " + Hex(result));
    CheckCopyPixels(frame.Get(), reference);
    CheckLevels(frame.Get(), file);
    CheckThumbnail(workDir);
    CheckRefusals();
    CheckPositionAndAlpha();
    CheckIndexed();
    // A decoder of its own for the threads, so none of them touches the decoder whose frame the
    // earlier checks used.
    ComPtr<IWICBitmapDecoder> shared;
    ComPtr<IWICBitmapFrameDecode> unused;
    if (SUCCEEDED(Open(zitPath, shared, unused)))
        CheckThreads(shared.Get(), reference);
    ComPtr<IWICBitmapDecoder> picDecoder;
    ComPtr<IWICBitmapFrameDecode> picFrame;
    ComPtr<IWICBitmapSource> thumbnail;
    ComPtr<IWICBitmapSourceTransform> transform;
    ComPtr<IWICPalette> palette;
    // The PIC frame must refuse thumbnails, scaled copies and palettes, since it holds one picture
    // of direct colours.
    if (SUCCEEDED(Open(picPath, picDecoder, picFrame)) && SUCCEEDED(factory->CreatePalette(palette.Out()))) {
        Expect(picFrame->GetThumbnail(thumbnail.Out()) == WINCODEC_ERR_CODECNOTHUMBNAIL, "a PIC file has a thumbnail");
        Expect(picDecoder->GetThumbnail(thumbnail.Out()) == WINCODEC_ERR_CODECNOTHUMBNAIL,
               "a PIC file's container has a thumbnail");
        Expect(picFrame->QueryInterface(IID_PPV_ARGS(transform.Out())) == E_NOINTERFACE,
               "a PIC frame offers scaled copies");
        Expect(picDecoder->CopyPalette(palette.Get()) == WINCODEC_ERR_PALETTEUNAVAILABLE &&
                   picFrame->CopyPalette(palette.Get()) == WINCODEC_ERR_PALETTEUNAVAILABLE,
               "a PIC file of direct colours has a palette");
    }
    // Run last of all the checks.
    CheckBeforeInitialize();
}

// A decoder asked for its frame's interfaces before Initialize has no picture yet: every
// method that would need one says so, none reads a stream it was never given.
void Client::CheckBeforeInitialize()
{
    // Asks a created but uninitialized decoder for every method. Each one must answer
    // WINCODEC_ERR_NOTINITIALIZED.
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICBitmapSourceTransform> transform;
    ComPtr<IWICPalette> palette;
    HRESULT result = factory->CreateDecoder(ZitContainerFormat, nullptr, decoder.Out());
    // The decoder object answers its frame's interfaces itself, so they can be had before any
    // frame exists.
    if (SUCCEEDED(result))
        result = decoder->QueryInterface(IID_PPV_ARGS(frame.Out()));
    if (SUCCEEDED(result))
        result = decoder->QueryInterface(IID_PPV_ARGS(transform.Out()));
    if (SUCCEEDED(result))
        result = factory->CreatePalette(palette.Out());
    if (FAILED(result))
        return Fault("a decoder not yet initialized does not answer its frame's interfaces: " + Hex(result));
    // Start nonzero, so nothing depends on the out values of calls that are meant to fail.
    UINT width = 7;
    UINT height = 7;
    UINT count = 0;
    WICPixelFormatGUID format{};
    BYTE pixels[16] = {};
    ComPtr<IWICBitmapSource> thumbnail;
    ComPtr<IWICBitmapFrameDecode> frame0;
    struct Case {
        const char* name;
        HRESULT got;
    };
    // Every call runs while the array is built, in the order listed, before any result is checked.
    const Case cases[] = {
        {"GetFrameCount", decoder->GetFrameCount(&count)},
        {"GetFrame", decoder->GetFrame(0, frame0.Out())},
        {"GetSize", frame->GetSize(&width, &height)},
        {"GetPixelFormat", frame->GetPixelFormat(&format)},
        {"CopyPalette", frame->CopyPalette(palette.Get())},
        {"CopyPixels", frame->CopyPixels(nullptr, 4, sizeof pixels, pixels)},
        {"GetThumbnail", frame->GetThumbnail(thumbnail.Out())},
        {"GetClosestSize", transform->GetClosestSize(&width, &height)},
        {"a scaled CopyPixels",
         transform->CopyPixels(nullptr, 2, 2, nullptr, WICBitmapTransformRotate0, 8, sizeof pixels, pixels)},
    };
    for (const Case& c : cases)
        Expect(c.got == WINCODEC_ERR_NOTINITIALIZED,
               std::string("before Initialize, ") + c.name + " answers " + Hex(c.got));
}

// DllCanUnloadNow is honest: S_FALSE while anything of the module lives (a class factory, a
// locked server, a decoder, its frame once the decoder is released), S_OK once nothing does. The frame goes on decoding
// after the decoder is released.
void Client::CheckUnload(const std::string& zitPath)
{
    using CanUnload = HRESULT(WINAPI*)();
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    // The registered DLL, from the client's own folder: the same module WIC loads.
    const HMODULE module = LoadLibraryW(L"ZitWic.dll");
    // Loaded from the client's folder. If it is missing, the whole unload check is a single fault.
    if (module == nullptr)
        return Fault("ZitWic.dll could not be loaded");
    // Through void*: FARPROC names no signature of its own.
    const auto canUnload =
        reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    // Both exports are needed: one creates objects and the other reports whether any live.
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (canUnload == nullptr || getClassObject == nullptr)
        return Fault("ZitWic.dll lacks its entry points");
    ComPtr<IClassFactory> classFactory;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICStream> stream;
    // Nothing of the module has been created yet, so it must be free to unload.
    Expect(canUnload() == S_OK, "DllCanUnloadNow: not S_OK before any object");
    HRESULT result = getClassObject(ZitDecoderClass, IID_PPV_ARGS(classFactory.Out()));
    // A class factory alone must keep the module.
    Expect(canUnload() == S_FALSE, "DllCanUnloadNow: S_OK while a class factory lives");
    if (SUCCEEDED(result))
        result = classFactory->LockServer(TRUE);
    // The factory is released while the lock is still held, so only the lock remains.
    classFactory.Reset();
    // The lock alone, with no object alive, must still keep the module.
    Expect(canUnload() == S_FALSE, "DllCanUnloadNow: S_OK while the server is locked");
    if (SUCCEEDED(result))
        result = getClassObject(ZitDecoderClass, IID_PPV_ARGS(classFactory.Out()));
    if (SUCCEEDED(result))
        result = classFactory->LockServer(FALSE);
    if (SUCCEEDED(result))
        result = classFactory->CreateInstance(nullptr, IID_PPV_ARGS(decoder.Out()));
    // The factory is released before the decoder is used, so from here on the decoder and later
    // its frame are what keep the module.
    classFactory.Reset();
    if (SUCCEEDED(result))
        result = factory->CreateStream(stream.Out());
    if (SUCCEEDED(result))
        result = stream->InitializeFromFilename(Wide(zitPath).c_str(), GENERIC_READ);
    if (SUCCEEDED(result))
        result = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, frame.Out());
    Expect(SUCCEEDED(result) && canUnload() == S_FALSE, "DllCanUnloadNow: S_OK while a decoder lives " + Hex(result));
    // The decoder is released while its frame lives. The frame must still copy its 64 x 64 pixels
    // and keep the module.
    decoder.Reset();
    std::vector<std::uint8_t> pixels(64 * 64 * 4);
    if (SUCCEEDED(result))
        result = frame->CopyPixels(nullptr, 64 * 4, static_cast<UINT>(pixels.size()), pixels.data());
    Expect(SUCCEEDED(result) && canUnload() == S_FALSE,
           "a frame whose decoder is released does not decode, or the module may go: " + Hex(result));
    frame.Reset();
    // The frame was the last object, so the module may now unload.
    Expect(canUnload() == S_OK, "DllCanUnloadNow: not S_OK once every object is released");
    // Balances LoadLibraryW; WIC's own hold on the module is separate.
    FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv)
{
    // Every mode takes at least one argument after its name.
    if (argc < 3) {
        std::fprintf(stderr, "usage: WicClient decode OUTDIR FILE... | hostile FILE... | checks WORKDIR ZIT PIC | "
                             "absent FILE... | load FILE\n");
        return 2;
    }
    const std::string mode = argv[1];
    // Initializes COM in the multithreaded apartment. The threads of CheckThreads then share the
    // process's apartment and call the decoder without marshaling.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 2;
    int result = 0;
    {
        // Scoped so the client, and with it the imaging factory, is released before
        // CoUninitialize.
        Client client;
        if (!client.Start()) {
            result = 1;
        } else if (mode == "decode") {
            // argv[2] is the output folder, so the files begin at argv[3].
            for (int i = 3; i < argc; ++i)
                client.Decode(argv[2], argv[i]);
        } else if (mode == "hostile") {
            for (int i = 2; i < argc; ++i)
                client.Hostile(argv[i]);
        } else if (mode == "checks" && argc == 5) {
            client.Checks(argv[2], argv[3], argv[4]);
        } else if (mode == "load" && argc == 3) {
            client.Load(argv[2]);
        } else if (mode == "absent") {
            for (int i = 2; i < argc; ++i)
                client.Absent(argv[i]);
        } else {
            std::fprintf(stderr, "WicClient: unknown mode %s\n", mode.c_str());
            result = 2;
        }
    }
    CoUninitialize();
    // A usage error or a failed start answers its own code before any fault summary is printed.
    if (result != 0)
        return result;
    // The summary line comes last; any fault at all makes the exit code 1.
    std::printf("%d faults\n", faults);
    return faults == 0 ? 0 : 1;
}
