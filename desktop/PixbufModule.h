// The gdk-pixbuf loader module of one format: gdk-pixbuf's calls handed to the picture driver
// (image/PictureDriver.h), which reads the picture as every host that shows pictures does. The
// size is told as soon as the header is in, the pixbuf is filled row by row as the bytes arrive
// (each band of rows signalled updated), and a refusal becomes a gdk-pixbuf error of its kind.
// Each call works on its own context only, so gdk-pixbuf may run the module on several threads
// at once.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "image/PictureDriver.h"

// What a module tells gdk-pixbuf of its format, and the format it reads.
struct PixbufFormat {
    const PictureFormat& picture;
    const char* name;
    const char* description;
    GdkPixbufModulePattern* signature;
    const gchar** mimeTypes;
    const gchar** extensions;
};

// The module's own format, which its source defines. PixbufModule.cpp is built into each
// module beside it and answers gdk-pixbuf's fill_info and fill_vtable from it.
extern const PixbufFormat pixbufFormat;

// What gdk-pixbuf calls, by these names, in the module it loads.
extern "C" {
G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);
}
