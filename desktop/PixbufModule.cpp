#include "desktop/PixbufModule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

bool GatheredBytes::Append(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return true;
    if (count > capacity - size) {
        // Doubling keeps a file fed in small chunks from being copied once a chunk.
        if (count > SIZE_MAX / 2 - size)
            return false;
        const std::size_t grown = std::max(size + count, 2 * capacity);
        auto* moved = static_cast<std::uint8_t*>(g_try_realloc(data, grown));
        if (moved == nullptr)
            return false;
        data = moved;
        capacity = grown;
    }
    std::memcpy(data + size, bytes, count);
    size += count;
    return true;
}

void SetPixbufError(GError** error, GdkPixbufError code, const char* message)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
}

bool GatherFile(std::FILE* file, GatheredBytes& bytes, GError** error)
{
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t count = std::fread(chunk, 1, sizeof chunk, file);
        if (!bytes.Append(chunk, count)) {
            SetPixbufError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory to hold the file's bytes");
            return false;
        }
        if (count < sizeof chunk)
            break;
    }
    if (std::ferror(file) != 0) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "the file could not be read: %s",
                    g_strerror(errno));
        return false;
    }
    return true;
}

GdkPixbuf* NewPixbuf(int width, int height, bool alpha, GError** error)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, width, height);
    if (pixbuf == nullptr)
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "no memory for a picture of %d x %d pixels", width, height);
    return pixbuf;
}
