// The gdk-pixbuf loader of Softimage PIC pictures: the whole picture, as the DESMOL plug-in
// shows it.
#include "desktop/PixbufModule.h"
#include "pic/PicStream.h"

namespace {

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

const PixbufFormat pixbufFormat = {picPictureFormat, "pic", "Softimage PIC picture", signature, mimeTypes, extensions};
