// PicWic.dll: the WIC decoder of Softimage PIC pictures, as the DESMOL plug-in reads them.
#include "pic/PicStream.h"
#include "wic/WicModule.h"

namespace {

// The magic IsPicMagic takes a file by, as the file stores it.
constexpr std::uint8_t picPattern[] = {0x53, 0x80, 0xF6, 0x34};

}  // namespace

extern const WicFormat moduleFormat = {
    picPictureFormat,
    PicDecoderClass,
    PicContainerFormat,
    PicDecoderName,
    L"image/x-pic",
    L".pic",
    {picPattern, sizeof picPattern},
};
