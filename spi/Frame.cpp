#include "spi/Frame.h"

#include "image/ByteOrder.h"

#include <cstring>
#include <initializer_list>

namespace {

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
