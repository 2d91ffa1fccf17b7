// DESMOL: the import plug-in for Softimage PIC pictures.
#include "pic/DesmolInfo.h"
#include "pic/PicDecoder.h"
#include "pic/PicImage.h"
#include "spi/Frame.h"

namespace {

const PluginStrings desmolStrings = {
    "00IN",
    DESMOL_NAME_LINE,
    "*.PIC",
    DESMOL_DESCRIPTION,
};

}  // namespace

SPI_EXPORT int WINAPI GetPluginInfo(int index, char* buffer, int bufferLength)
{
    return CopyPluginInfo(desmolStrings, index, buffer, bufferLength);
}

SPI_EXPORT int WINAPI IsSupported(const char*, std::uintptr_t fileOrBytes)
{
    std::uint8_t magic[4] = {};
    return ReadFirstBytes(fileOrBytes, magic, sizeof magic, sizeof magic) && IsPicMagic(magic) ? 1 : 0;
}

// A viewer asks before every picture and for every file of a folder it lists, so only the
// header and the packet list are read: they alone decide whether Load takes the file (its scan
// lines never refuse it), and they give the size and the depth. Pictures in memory are refused,
// as GetPicture refuses them (2); a file that does not load answers 6, not success, with every
// field of the record 0. Only a picture whose memory cannot be had is described here and then
// refused by GetPicture.
SPI_EXPORT int WINAPI GetPictureInfo(const char* source, std::intptr_t, unsigned flags, PictureInfo* info)
{
    if (info == nullptr)
        return LoadFailed;
    FillPictureInfo(*info, 0, 0, 0);
    if (IsMemoryInput(flags))
        return UnsupportedInput;
    if (source == nullptr)
        return LoadFailed;
    PicImage image;
    PicLayout layout;
    if (image.ReadLayout(source, layout) == 0)
        return LoadFailed;
    FillPictureInfo(*info, layout.header.width, layout.header.height, layout.PixelBits());
    return Success;
}

SPI_EXPORT int WINAPI GetPicture(const char* source, std::intptr_t, unsigned flags, HLOCAL* header, HLOCAL* pixels,
                                 ProgressCallback progress, std::intptr_t hostValue)
{
    PicImage image;
    return GetPictureFrame(image, source, flags, header, pixels, progress, hostValue);
}

SPI_EXPORT int WINAPI GetPreview(const char*, std::intptr_t, unsigned, HLOCAL*, HLOCAL*, ProgressCallback,
                                 std::intptr_t)
{
    return NotImplemented;
}
