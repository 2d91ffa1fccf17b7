// ZitWic.dll: the WIC decoder of ZIT textures, as the KOBRAN plug-in reads them.
#include "wic/WicModule.h"
#include "zit/ZitStream.h"

namespace {

// "ZT", the magic the plug-in takes a file by.
constexpr std::uint8_t zitPattern[] = {0x5A, 0x54};

}  // namespace

extern const WicFormat moduleFormat = {
    zitPictureFormat,
    ZitDecoderClass,
    ZitContainerFormat,
    ZitDecoderName,
    L"image/x-zit",
    L".zit",
    {zitPattern, sizeof zitPattern},
};
