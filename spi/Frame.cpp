#include "spi/Frame.h"

#include "image/ByteOrder.h"

#include <cstring>
#include <initializer_list>

namespace {

// After each row of the bitmap: its padding zeroed, and the host told.
class BitmapProgress final : public RowObserver {
public:
    BitmapProgress(const BitmapTarget& target, int width, int height, ProgressCallback progress,
                   std::intptr_t hostValue)
        : target(target), width(width), height(height), padding(target.stride - 3 * static_cast<std::size_t>(width)),
          progress(progress), hostValue(hostValue)
    {
    }

    bool RowWritten(int y) override
    {
        // The row's padding is zeroed too: left as it came from the heap, it would hand the
        // host stale memory and make the same picture convert to different bytes.
        std::memset(target.Row(y) + 3 * static_cast<std::size_t>(width), 0, padding);
        return progress == nullptr || progress(y, height - 1, hostValue) == 0;
    }

private:
    const BitmapTarget& target;
    int width;
    int height;
    std::size_t padding;
    ProgressCallback progress;
    std::intptr_t hostValue;
};

const char* PluginString(const PluginStrings& strings, int index)
{
    switch (index) {
    case 0: return strings.version;
    case 1: return strings.name;
    case 2: return strings.filter;
    case 3: return strings.description;
    default: return nullptr;
    }
}

}  // namespace

int CopyPluginInfo(const PluginStrings& strings, int index, char* buffer, int bufferLength)
{
    const char* text = PluginString(strings, index);
    // A buffer of no bytes cannot even hold the terminator: leave it alone.
    if (text == nullptr || buffer == nullptr || bufferLength < 1)
        return 0;
    std::strncpy(buffer, text, static_cast<std::size_t>(bufferLength));
    buffer[bufferLength - 1] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

void FillPictureInfo(PictureInfo& info, int width, int height, int colorDepth)
{
    info.left = 0;
    info.top = 0;
    info.width = width;
    info.height = height;
    info.x_density = 0;
    info.y_density = 0;
    info.colorDepth = static_cast<std::int16_t>(colorDepth);
    info.hInfo = nullptr;
}

void WriteBitmapHeader(std::uint8_t* header, int width, int height, std::uint32_t imageBytes)
{
    std::memset(header, 0, BitmapHeaderBytes);
    StoreU32Le(header + 0, BitmapHeaderBytes);
    StoreU32Le(header + 4, static_cast<std::uint32_t>(width));
    StoreU32Le(header + 8, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
    StoreU16Le(header + 12, 1);                                  // planes
    StoreU16Le(header + 14, 24);                                 // bits per pixel
    StoreU32Le(header + 20, imageBytes);                         // compression 0 (BI_RGB) at 16
}

bool ReadFirstBytes(std::uintptr_t fileOrBytes, std::uint8_t* bytes, int count, int needed)
{
    if (!IsFileHandle(fileOrBytes)) {
        std::memcpy(bytes, reinterpret_cast<const void*>(fileOrBytes), static_cast<std::size_t>(needed));
        return true;
    }
    DWORD got = 0;
    return ReadFile(reinterpret_cast<HANDLE>(fileOrBytes), bytes, static_cast<DWORD>(count), &got, nullptr) != 0 &&
           got >= static_cast<DWORD>(needed);
}

bool AllocateBitmapBlocks(std::uint32_t pixelBytes, HLOCAL& header, HLOCAL& pixels, std::uint8_t*& headerBytes,
                          std::uint8_t*& pixelBytesOut)
{
    header = LocalAlloc(LMEM_MOVEABLE, BitmapHeaderBytes);
    pixels = header != nullptr ? LocalAlloc(LMEM_MOVEABLE, pixelBytes) : nullptr;
    headerBytes = header != nullptr ? static_cast<std::uint8_t*>(LocalLock(header)) : nullptr;
    pixelBytesOut = pixels != nullptr ? static_cast<std::uint8_t*>(LocalLock(pixels)) : nullptr;
    // Windows locks a moveable block of 0 bytes to null; such a block is never written.
    const bool pixelsUsable = pixelBytesOut != nullptr || (pixels != nullptr && pixelBytes == 0);
    if (headerBytes != nullptr && pixelsUsable)
        return true;
    for (HLOCAL block : {pixels, header}) {
        if (block != nullptr) {
            LocalUnlock(block);
            LocalFree(block);
        }
    }
    header = pixels = nullptr;
    return false;
}

int ExportPicture(const Image& image, HLOCAL* header, HLOCAL* pixels, ProgressCallback progress,
                  std::intptr_t hostValue)
{
    const int width = image.Width();
    const int height = image.Height();
    const std::int64_t stride = BitmapStride(width);
    // biSizeImage and the block size are 32-bit: a larger bitmap cannot be handed over.
    if (width < 0 || height < 0 || stride * height > INT32_MAX)
        return OutOfMemory;
    const auto imageBytes = static_cast<std::uint32_t>(stride * height);

    HLOCAL headerBlock = nullptr;
    HLOCAL pixelBlock = nullptr;
    std::uint8_t* headerBytes = nullptr;
    std::uint8_t* bits = nullptr;
    if (!AllocateBitmapBlocks(imageBytes, headerBlock, pixelBlock, headerBytes, bits))
        return OutOfMemory;
    *header = headerBlock;
    *pixels = pixelBlock;
    WriteBitmapHeader(headerBytes, width, height, imageBytes);
    // The picture's top row is the block's last.
    std::uint8_t* top = height > 0 ? bits + (height - 1) * stride : bits;
    const BitmapTarget target{top, static_cast<std::size_t>(stride)};
    BitmapProgress observer(target, width, height, progress, hostValue);
    return image.WriteRows(target, width, height, observer) ? Success : Stopped;
}

int GetPictureFrame(Image& image, const char* source, unsigned flags, HLOCAL* header, HLOCAL* pixels,
                    ProgressCallback progress, std::intptr_t hostValue)
{
    if (IsMemoryInput(flags))
        return UnsupportedInput;
    // Without a path, or with nowhere to put the blocks, there is nothing to load.
    if (source == nullptr || header == nullptr || pixels == nullptr)
        return LoadFailed;
    return image.Load(source) != 0 ? ExportPicture(image, header, pixels, progress, hostValue) : LoadFailed;
}
