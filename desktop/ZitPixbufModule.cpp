// The gdk-pixbuf loader of ZIT textures: level 0, as the KOBRAN plug-in shows it.
#include "desktop/PixbufModule.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <algorithm>
#include <cstring>

namespace {

struct ZitPixbufFormat {
    using Picture = ZitImage;
    static constexpr const char* unknown = "not a ZIT texture: the file does not begin with \"ZT\"";
    static constexpr const char* refusal =
        "a damaged ZIT texture: its header is cut short, or it announces a picture far larger than the file";
    // As the plug-in's IsSupported reads it.
    static bool HasMagic(const std::uint8_t* bytes, std::size_t size)
    {
        if (size < 2)
            return false;
        std::uint8_t header[ZitHeaderSize] = {};
        std::memcpy(header, bytes, std::min<std::size_t>(size, ZitHeaderSize));
        return ZitHeader::Parse(header).magic == ZitMagic;
    }
    // The stored colours say it, of the pixels or of the palette entries alike.
    static bool HasAlpha(const ZitImage& picture)
    {
        return ColorLayoutHasAlpha(picture.ColorBits(), picture.ColorKind());
    }
};

// "ZT" is only two bytes: other loaders' stronger signatures win over it.
GdkPixbufModulePattern signature[] = {
    {const_cast<char*>("ZT"), nullptr, 50},
    {nullptr, nullptr, 0},
};
const gchar* mimeTypes[] = {"image/x-zit", nullptr};
const gchar* extensions[] = {"zit", nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module)
{
    PixbufModule<ZitPixbufFormat>::FillVtable(module);
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info)
{
    FillFormatInfo(info, "zit", "ZIT texture", signature, mimeTypes, extensions);
}
}
