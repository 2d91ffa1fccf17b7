// The gdk-pixbuf loader of ZIT textures: level 0 as the KOBRAN plug-in shows it, or for a
// smaller picture the level of the mipmap chain closest to it.
#include "desktop/PixbufModule.h"
#include "zit/ZitFormats.h"
#include "zit/ZitStream.h"

#include <iterator>

namespace {

constexpr bool ZitCodesHaveNoZeroByte()
{
    for (const ZitFormat& format : zitFormats) {
        if ((format.code & 0xFF) == 0 || (format.code >> 8) == 0)
            return false;
    }
    return true;
}

// "ZT" and a format code of the table: two bytes alone are too weak (text begins with them),
// and every code carries a byte that text does not. Textures of other codes are still found
// by their name.
struct Signature {
    char prefixes[std::size(zitFormats)][5] = {};
    GdkPixbufModulePattern patterns[std::size(zitFormats) + 1] = {};

    Signature()
    {
        for (std::size_t i = 0; i < std::size(zitFormats); ++i) {
            char* prefix = prefixes[i];
            prefix[0] = 'Z';
            prefix[1] = 'T';
            prefix[2] = static_cast<char>(zitFormats[i].code & 0xFF);
            prefix[3] = static_cast<char>(zitFormats[i].code >> 8);
            patterns[i] = {prefix, nullptr, 100};
        }
    }
};
static_assert(ZitCodesHaveNoZeroByte(), "a pattern's prefix is a string: a zero byte would end it");

Signature signature;
const gchar* mimeTypes[] = {"image/x-zit", nullptr};
const gchar* extensions[] = {"zit", nullptr};

}  // namespace

const PixbufFormat pixbufFormat = {zitPictureFormat, "zit", "ZIT texture", signature.patterns, mimeTypes, extensions};
