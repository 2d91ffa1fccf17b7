// A gdk-pixbuf loader module driven as gdk-pixbuf drives it: the vtable filled by the module's
// own fill_vtable (the target links one module), then begin_load, the file in chunks through
// load_increment, and stop_load. The input is the file whole; its last bytes also steer the
// caller, so committed seeds still load in full: the last byte chooses what the size function
// asks for (the full size, the size only, or a smaller picture), the bytes before it the
// sizes of the chunks. A picture must have the announced size (or, asked for a smaller one, a
// stored level's of a texture's chain), every row written and signalled, and the very pixels
// of the plug-in's own image class, decoding the same bytes; at full size the module's load of
// the same bytes gives it too. A refusal is one gdk-pixbuf error, never both, and the plug-in's.
#include "fuzz/PixbufLoaderFuzz.h"
#include "desktop/PixbufModule.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Above this many pixels the size function asks for the size only, so no pixbuf is made.
constexpr std::int64_t PixelLimit = std::int64_t{1} << 16;
// How many of the input's last bytes (before the last one) give the chunk sizes, in turn.
constexpr std::size_t ChunkSizeBytes = 8;

enum class Request { FullSize, SizeOnly, Smaller };

struct Caller {
    Request request = Request::FullSize;
    int sizeCalls = 0;
    int width = 0;
    int height = 0;
    // What a smaller request asked for.
    int requestedWidth = 0;
    int requestedHeight = 0;
    GdkPixbuf* prepared = nullptr;
    int updatedRows = 0;
    int coveredRows = 0;
};

void OnSize(gint* width, gint* height, gpointer data)
{
    auto& caller = *static_cast<Caller*>(data);
    ++caller.sizeCalls;
    Require(caller.prepared == nullptr, "the size function was called after the pixbuf was prepared");
    Require(*width > 0 && *height > 0, "the size function was told a picture of no pixels");
    caller.width = *width;
    caller.height = *height;
    if (caller.request == Request::SizeOnly || static_cast<std::int64_t>(*width) * *height > PixelLimit) {
        *width = 0;
        *height = 0;
    } else if (caller.request == Request::Smaller) {
        // gdk-pixbuf scales the whole picture afterwards: the module may ignore this.
        caller.requestedWidth = *width = *width / 2 + 1;
        caller.requestedHeight = *height = *height / 2 + 1;
    }
}

void OnPrepared(GdkPixbuf* pixbuf, GdkPixbufAnimation* animation, gpointer data)
{
    auto& caller = *static_cast<Caller*>(data);
    Require(caller.prepared == nullptr, "the prepared function was called twice");
    Require(caller.sizeCalls == 1, "the pixbuf was prepared without the size function called once");
    Require(pixbuf != nullptr && animation == nullptr, "the prepared function was given no pixbuf");
    caller.prepared = GDK_PIXBUF(g_object_ref(pixbuf));
}

void OnUpdated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer data)
{
    auto& caller = *static_cast<Caller*>(data);
    Require(pixbuf == caller.prepared, "an update names another pixbuf than the prepared one");
    Require(x == 0 && width == gdk_pixbuf_get_width(pixbuf), "an update does not span whole rows");
    // A level written over level 0 sampled is told again from the top, once every row was.
    Require((y == caller.updatedRows || (y == 0 && caller.updatedRows == gdk_pixbuf_get_height(pixbuf))) &&
                height >= 0 && height <= gdk_pixbuf_get_height(pixbuf) - y,
            "an update is not the rows after the last one");
    caller.updatedRows = y + height;
    caller.coveredRows = std::max(caller.coveredRows, caller.updatedRows);
}

// A refusal is one of the errors the loaders give, with a message.
void CheckError(const GError* error)
{
    Require(error != nullptr, "the loader failed without an error");
    Require(error->domain == GDK_PIXBUF_ERROR &&
                (error->code == GDK_PIXBUF_ERROR_CORRUPT_IMAGE || error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY ||
                 error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE),
            "the loader failed with an error of another kind");
    Require(error->message != nullptr && error->message[0] != '\0', "the loader's error says nothing");
}

// The row's bytes gdk-pixbuf's users read: every row's whole stride but the last row's padding,
// which gdk_pixbuf_get_byte_length leaves out.
std::size_t RowBytes(const GdkPixbuf* pixbuf)
{
    return static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf)) *
           static_cast<std::size_t>(gdk_pixbuf_get_n_channels(pixbuf));
}

void CheckPixbuf(const Caller& caller, GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (caller.request == Request::Smaller) {
        // A level of a texture's chain at least as large as asked, or the whole picture.
        Require(width >= caller.requestedWidth && height >= caller.requestedHeight && width <= caller.width &&
                    height <= caller.height,
                "the pixbuf is smaller than asked for, or larger than announced");
    } else {
        Require(width == caller.width && height == caller.height, "the pixbuf is not of the size announced");
    }
    Require(gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
                gdk_pixbuf_get_n_channels(pixbuf) == (gdk_pixbuf_get_has_alpha(pixbuf) ? 4 : 3),
            "the pixbuf is not 8-bit RGB or RGBA");
    Require(static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)) >= RowBytes(pixbuf),
            "the pixbuf's rows overlap");
    Require(caller.coveredRows == height, "the updates do not cover every row");
    ConsumeBytes(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_byte_length(pixbuf));
}

// Whether row y of the pixbuf is the plug-in's row of the size selected, `sourceWidth` x
// `sourceHeight`, read at the pixbuf's size (pixel x its pixel x * sourceWidth / width).
bool RowIsPlugin(GdkPixbuf* pixbuf, int y, int sourceWidth, int sourceHeight)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const std::size_t channels = alpha ? 4 : 3;
    const guint8* row = gdk_pixbuf_read_pixels(pixbuf) + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf);
    const int sourceY = static_cast<int>(static_cast<std::int64_t>(y) * sourceHeight / gdk_pixbuf_get_height(pixbuf));
    for (int x = 0; x < width; ++x) {
        const guint8* pixel = row + static_cast<std::size_t>(x) * channels;
        const std::uint32_t color =
            PluginPixel(static_cast<int>(static_cast<std::int64_t>(x) * sourceWidth / width), sourceY);
        if (pixel[0] != (color >> 16 & 0xFF) || pixel[1] != (color >> 8 & 0xFF) || pixel[2] != (color & 0xFF) ||
            (alpha && pixel[3] != color >> 24))
            return false;
    }
    return true;
}

// The pixbuf holds the plug-in's picture (or level) of its size: colours, and alpha when it has
// it. The incremental loading cannot tell whether the file holds a level before its end: a row
// the level did not reach is level 0's, sampled.
void CheckSameAsPlugin(GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    Require(PluginSelectSize(width, height), "the picture is neither the plug-in's nor a level of its chain");
    Require((gdk_pixbuf_get_has_alpha(pixbuf) != FALSE) == PluginHasAlpha(),
            "the picture's alpha channel is not the plug-in's");
    for (int y = 0; y < height; ++y) {
        if (RowIsPlugin(pixbuf, y, width, height))
            continue;
        PluginSelectSize(PluginWidth(), PluginHeight());
        Require(RowIsPlugin(pixbuf, y, PluginWidth(), PluginHeight()), "a row is not the plug-in's");
        PluginSelectSize(width, height);
    }
}

// The module's load of the same bytes gives the same picture, pixel for pixel.
void CheckSameAsLoad(const GdkPixbufModule& module, const std::uint8_t* data, std::size_t size, GdkPixbuf* pixbuf)
{
    std::FILE* file = std::fopen(WriteInputFile(data, size), "rb");
    Require(file != nullptr, "cannot open the temporary input file");
    GError* error = nullptr;
    GdkPixbuf* loaded = module.load(file, &error);
    std::fclose(file);
    Require(loaded != nullptr && error == nullptr, "load refuses what the incremental loading took");
    Require(gdk_pixbuf_get_width(loaded) == gdk_pixbuf_get_width(pixbuf) &&
                gdk_pixbuf_get_height(loaded) == gdk_pixbuf_get_height(pixbuf) &&
                gdk_pixbuf_get_has_alpha(loaded) == gdk_pixbuf_get_has_alpha(pixbuf),
            "load gives another picture than the incremental loading");
    const std::size_t rowBytes = RowBytes(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
        const guint8* row =
            gdk_pixbuf_read_pixels(pixbuf) + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf);
        const guint8* other =
            gdk_pixbuf_read_pixels(loaded) + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(loaded);
        Require(std::memcmp(row, other, rowBytes) == 0, "load gives other pixels than the incremental loading");
    }
    g_object_unref(loaded);
}

// The chunks gdk_pixbuf_loader_write would pass on; after a refusal gdk-pixbuf closes the
// load with stop_load and no error of its own.
bool Feed(const GdkPixbufModule& module, gpointer context, const std::uint8_t* data, std::size_t size)
{
    const std::size_t steering = size < 2 ? 0 : std::min(size - 1, ChunkSizeBytes);
    std::size_t offset = 0;
    for (std::size_t turn = 0; offset < size; ++turn) {
        const std::size_t chunk =
            steering == 0 ? size : std::min<std::size_t>(size - offset, data[size - 2 - turn % steering] + 1u);
        GError* error = nullptr;
        if (module.load_increment(context, data + offset, static_cast<guint>(chunk), &error) == FALSE) {
            CheckError(error);
            g_error_free(error);
            module.stop_load(context, nullptr);
            return false;
        }
        Require(error == nullptr, "load_increment took the bytes and set an error");
        offset += chunk;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (PixbufInputTooLarge(data, size))
        return 0;
    GdkPixbufModule module = {};
    fill_vtable(&module);
    Require(module.begin_load != nullptr && module.load_increment != nullptr && module.stop_load != nullptr &&
                module.load != nullptr,
            "fill_vtable left out a function");

    const bool pluginLoads = LoadWithPlugin(data, size);
    Caller caller;
    if (size > 0)
        caller.request = static_cast<Request>(data[size - 1] % 3);
    GError* error = nullptr;
    gpointer context = module.begin_load(OnSize, OnPrepared, OnUpdated, &caller, &error);
    Require(context != nullptr && error == nullptr, "begin_load failed");
    if (!Feed(module, context, data, size))
        return 0;
    const gboolean done = module.stop_load(context, &error);
    if (done == FALSE) {
        CheckError(error);
        // A pixbuf cannot be a picture of no pixels, which the plug-in hands its host. A file
        // without the magic (the plug-in's host asks first), or of a pixel format no codec reads,
        // is no picture a host shows (an unknown type).
        const bool corrupt = error->code == GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
        g_error_free(error);
        Require(caller.prepared == nullptr, "a refused picture was handed over");
        Require(!pluginLoads || !corrupt || PluginWidth() <= 0 || PluginHeight() <= 0,
                "the loader refuses what the plug-in loads");
        return 0;
    }
    Require(error == nullptr, "stop_load succeeded and set an error");
    Require(caller.sizeCalls == 1, "a loaded picture's size was not announced once");
    if (caller.prepared == nullptr) {
        // The size function asked for the size only.
        Require(caller.request == Request::SizeOnly ||
                    static_cast<std::int64_t>(caller.width) * caller.height > PixelLimit,
                "a picture of the size asked for was not handed over");
        return 0;
    }
    Require(caller.request != Request::SizeOnly, "a picture was handed over when only its size was asked for");
    // Only a picture of a few pixels is made (PixelLimit), and so cheap a picture the plug-in
    // refuses only when the loader does.
    Require(pluginLoads, "the loader shows a picture the plug-in refuses");
    CheckPixbuf(caller, caller.prepared);
    CheckSameAsPlugin(caller.prepared);
    if (caller.request == Request::FullSize) {
        Require(gdk_pixbuf_get_width(caller.prepared) == PluginWidth() &&
                    gdk_pixbuf_get_height(caller.prepared) == PluginHeight(),
                "the full-size picture is not the plug-in's size");
        CheckSameAsLoad(module, data, size, caller.prepared);
    }
    g_object_unref(caller.prepared);
    return 0;
}
