// DESMOL: the import plug-in for Softimage PIC pictures.
#include "pic/PicDecoder.h"
#include "pic/PicImage.h"
#include "spi/Frame.h"

#include <cstring>
#include <new>

namespace {

const PluginStrings desmolStrings = {
    "00IN",
    "DESMOL.spi Softimage PIC import plug-in version 1.01 (C) 2026 the DESMOL authors",
    "*.PIC",
    "*.PIC format(Softimage)",
};

}  // namespace

SPI_EXPORT int WINAPI GetPluginInfo(int index, char* buffer, int bufferLength)
{
    return CopyPluginInfo(desmolStrings, index, buffer, bufferLength);
}

SPI_EXPORT int WINAPI IsSupported(const char*, std::uintptr_t fileOrBytes)
{
    std::uint8_t magic[4] = {};
    if (IsFileHandle(fileOrBytes)) {
        // Read from where the handle stands, and left just past what was read.
        DWORD got = 0;
        if (ReadFile(reinterpret_cast<HANDLE>(fileOrBytes), magic, sizeof magic, &got, nullptr) == 0 ||
            got < sizeof magic)
            return 0;
    } else {
        std::memcpy(magic, reinterpret_cast<const void*>(fileOrBytes), sizeof magic);
    }
    return IsPicMagic(magic) ? 1 : 0;
}

// The whole picture is loaded to learn its size and depth. Pictures in memory are refused,
// as GetPicture refuses them (2); a file that does not load answers 6, not success, with
// every field of the record 0.
SPI_EXPORT int WINAPI GetPictureInfo(const char* source, std::intptr_t, unsigned flags, PictureInfo* info)
{
    if (info == nullptr)
        return LoadFailed;
    FillPictureInfo(*info, 0, 0, 0);
    if (IsMemoryInput(flags))
        return UnsupportedInput;
    if (source == nullptr)
        return LoadFailed;
    auto* image = new (std::nothrow) PicImage();
    if (image == nullptr)
        return OutOfMemory;
    const bool loaded = image->Load(source) != 0;
    if (loaded)
        FillPictureInfo(*info, image->Width(), image->Height(), image->ColorBits());
    delete image;
    return loaded ? Success : LoadFailed;
}

SPI_EXPORT int WINAPI GetPicture(const char* source, std::intptr_t, unsigned flags, HLOCAL* header, HLOCAL* pixels,
                                 ProgressCallback progress, std::intptr_t hostValue)
{
    return GetPictureFrame<PicImage>(source, flags, header, pixels, progress, hostValue);
}

SPI_EXPORT int WINAPI GetPreview(const char*, std::intptr_t, unsigned, HLOCAL*, HLOCAL*, ProgressCallback,
                                 std::intptr_t)
{
    return NotImplemented;
}
