#include "desktop/PixbufModule.h"

void SetPixbufError(GError** error, GdkPixbufError code, const char* message)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
}

GdkPixbuf* NewPixbuf(int width, int height, bool alpha, GError** error)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, width, height);
    if (pixbuf == nullptr)
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "no memory for a picture of %d x %d pixels", width, height);
    return pixbuf;
}

std::uint64_t PixbufBytes(int width, int height, bool alpha)
{
    const int stride = gdk_pixbuf_calculate_rowstride(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, width, height);
    // gdk-pixbuf answers -1 for a size it cannot make.
    if (stride < 0 || height < 0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
}
