// ZitWic.dll: the WIC decoder of ZIT textures, as the KOBRAN plug-in reads them.
#include "wic/WicModule.h"
#include "zit/ZitHeader.h"
#include "zit/ZitStream.h"

#include <new>

namespace {

std::unique_ptr<RowStream> NewZitStream()
{
    return std::unique_ptr<RowStream>(new (std::nothrow) ZitStream());
}

bool HasZitMagic(const std::uint8_t* bytes, std::size_t count)
{
    return count >= 2 && IsZitMagic(bytes);
}

// "ZT", the magic the plug-in takes a file by.
constexpr std::uint8_t zitPattern[] = {0x5A, 0x54};

constexpr WicFormat zitFormat = {
    {NewZitStream, HasZitMagic},
    ZitDecoderClass,
    ZitContainerFormat,
    ZitDecoderName,
    L"image/x-zit",
    L".zit",
    {zitPattern, sizeof zitPattern},
    true,
};

}  // namespace

extern const WicFormat moduleFormat = zitFormat;
