// PicWic.dll: the WIC decoder of Softimage PIC pictures, as the DESMOL plug-in reads them.
#include "pic/PicDecoder.h"
#include "pic/PicStream.h"
#include "wic/WicModule.h"

#include <new>

namespace {

std::unique_ptr<RowStream> NewPicStream()
{
    return std::unique_ptr<RowStream>(new (std::nothrow) PicStream());
}

bool HasPicMagic(const std::uint8_t* bytes, std::size_t count)
{
    return count >= 4 && IsPicMagic(bytes);
}

// The magic IsPicMagic takes a file by, as the file stores it.
constexpr std::uint8_t picPattern[] = {0x53, 0x80, 0xF6, 0x34};

constexpr WicFormat picFormat = {
    {NewPicStream, HasPicMagic},     PicDecoderClass, PicContainerFormat, PicDecoderName, L"image/x-pic", L".pic",
    {picPattern, sizeof picPattern}, false,
};

}  // namespace

extern const WicFormat moduleFormat = picFormat;
