// The gdk-pixbuf loader of Softimage PIC pictures: the whole picture, as the DESMOL plug-in
// shows it.
#include "desktop/PixbufModule.h"
#include "pic/PicDecoder.h"
#include "pic/PicStream.h"

namespace {

struct PicPixbufFormat {
    using Stream = PicStream;
    static constexpr const char* unknown = "not a Softimage PIC picture: the file does not begin with its magic";
    static constexpr const char* refusal =
        "a damaged Softimage PIC picture: its header or packet list is cut short or malformed, or it "
        "announces a picture far larger than the file";
    static bool HasMagic(const std::uint8_t* bytes, std::size_t size) { return size >= 4 && IsPicMagic(bytes); }
};

// The magic at the start and "PICT" at byte 88; the bytes between are anything.
GdkPixbufModulePattern signature[] = {
    {const_cast<char*>("\x53\x80\xF6\x34"
                       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                       "PICT"),
     const_cast<char*>("    "
                       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                       "    "),
     100},
    {nullptr, nullptr, 0},
};
const gchar* mimeTypes[] = {"image/x-pic", nullptr};
const gchar* extensions[] = {"pic", nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module)
{
    PixbufModule<PicPixbufFormat>::FillVtable(module);
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info)
{
    FillFormatInfo(info, "pic", "Softimage PIC picture", signature, mimeTypes, extensions);
}
}
