// The gdk-pixbuf loader module of one format, built from the image class that reads it: the
// file's bytes are gathered (incrementally, or from a FILE), loaded with LoadBytes as the
// plug-ins load a file, and level 0 of the picture handed over as a pixbuf. Each call works on
// its own context only, so gdk-pixbuf may run the module on several threads at once.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

// The licence both modules report to gdk-pixbuf: the project's own (LICENSE).
constexpr const char* PixbufModuleLicense = "MIT";

// What a module tells gdk-pixbuf of its format. Both modules keep no state between calls, so
// both are flagged thread-safe, and both carry the project's licence.
inline void FillFormatInfo(GdkPixbufFormat* info, const char* name, const char* description,
                           GdkPixbufModulePattern* signature, const gchar** mimeTypes, const gchar** extensions)
{
    info->name = const_cast<gchar*>(name);
    info->signature = signature;
    info->description = const_cast<gchar*>(description);
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>(PixbufModuleLicense);
}

// A file's bytes as they arrive, in a block that grows without throwing: a failed growth is
// the caller's out-of-memory error.
class GatheredBytes {
public:
    GatheredBytes() = default;
    GatheredBytes(const GatheredBytes&) = delete;
    GatheredBytes& operator=(const GatheredBytes&) = delete;
    ~GatheredBytes() { g_free(data); }

    bool Append(const std::uint8_t* bytes, std::size_t count);
    const std::uint8_t* Data() const { return data; }
    std::size_t Size() const { return size; }

private:
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

// Sets `error` (when asked for) to a gdk-pixbuf error of `code` saying `message`.
void SetPixbufError(GError** error, GdkPixbufError code, const char* message);

// The whole of `file` gathered into `bytes`; false, `error` set, when it cannot be read.
bool GatherFile(std::FILE* file, GatheredBytes& bytes, GError** error);

// A pixbuf of `width` x `height` pixels, with an alpha channel when `alpha`; nullptr, `error`
// set, when there is no memory for it.
GdkPixbuf* NewPixbuf(int width, int height, bool alpha, GError** error);

// What a loader module of one format needs of it. `Format` provides:
//   using Picture: the image class, with LoadBytes
//   static bool HasMagic(bytes, size): whether the file begins as the plug-in recognises one
//   static constexpr const char* unknown: the message of a file without the magic
//   static constexpr const char* refusal: the message of a file with it that does not load
//   static bool HasAlpha(const Picture&): whether the loaded picture carries alpha
template <class Format>
class PixbufModule {
public:
    static void FillVtable(GdkPixbufModule* module)
    {
        module->load = Load;
        module->begin_load = BeginLoad;
        module->load_increment = LoadIncrement;
        module->stop_load = StopLoad;
    }

private:
    using Picture = typename Format::Picture;

    struct Context {
        GdkPixbufModuleSizeFunc sizeFunc;
        GdkPixbufModulePreparedFunc preparedFunc;
        GdkPixbufModuleUpdatedFunc updatedFunc;
        gpointer userData;
        GatheredBytes bytes;
    };

    static bool LoadPicture(const GatheredBytes& bytes, Picture& picture, GError** error)
    {
        if (picture.LoadBytes(bytes.Data(), bytes.Size()) == 0) {
            // The plug-ins decode without looking at the magic (the host has asked them
            // first); it only tells a file of another kind from a damaged one here.
            if (Format::HasMagic(bytes.Data(), bytes.Size()))
                SetPixbufError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, Format::refusal);
            else
                SetPixbufError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, Format::unknown);
            return false;
        }
        // The plug-ins hand a host a bitmap of no pixels; a pixbuf cannot be one.
        if (picture.Width() <= 0 || picture.Height() <= 0) {
            SetPixbufError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the picture has no pixels");
            return false;
        }
        return true;
    }

    // The picture's pixels as the plug-ins put them into the host's bitmap (red, green, blue),
    // with the decoded alpha when the picture carries it; rows at the pixbuf's own stride.
    static void FillPixbuf(const Picture& picture, GdkPixbuf* pixbuf)
    {
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
        const std::size_t channels = alpha ? 4 : 3;
        const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        guchar* const pixels = gdk_pixbuf_get_pixels(pixbuf);
        // Every byte of the pixbuf is written: a pixel the view does not hold reads as 0.
        picture.VisitPixels([&](const auto& view) {
            for (int y = 0; y < height; ++y) {
                guchar* out = pixels + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < width; ++x, out += channels) {
                    const std::uint32_t color = view.GetPixel(x, y, 0);
                    out[0] = static_cast<guchar>(color >> 16);
                    out[1] = static_cast<guchar>(color >> 8);
                    out[2] = static_cast<guchar>(color);
                    if (alpha)
                        out[3] = static_cast<guchar>(color >> 24);
                }
            }
        });
    }

    static GdkPixbuf* MakePixbuf(const Picture& picture, GError** error)
    {
        GdkPixbuf* pixbuf = NewPixbuf(picture.Width(), picture.Height(), Format::HasAlpha(picture), error);
        if (pixbuf != nullptr)
            FillPixbuf(picture, pixbuf);
        return pixbuf;
    }

    static GdkPixbuf* Load(std::FILE* file, GError** error)
    {
        GatheredBytes bytes;
        Picture picture;
        if (!GatherFile(file, bytes, error) || !LoadPicture(bytes, picture, error))
            return nullptr;
        return MakePixbuf(picture, error);
    }

    static gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                              GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error)
    {
        auto* context = new (std::nothrow) Context{sizeFunc, preparedFunc, updatedFunc, userData, {}};
        if (context == nullptr)
            SetPixbufError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory to begin loading the picture");
        return context;
    }

    static gboolean LoadIncrement(gpointer data, const guchar* bytes, guint count, GError** error)
    {
        auto* context = static_cast<Context*>(data);
        if (context->bytes.Append(bytes, count))
            return TRUE;
        SetPixbufError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory to hold the file's bytes");
        return FALSE;
    }

    // The picture can only be decoded once all of the file is there: a ZIT texture's palette
    // and a PIC picture's packet list come before the pixels they describe, but a short file
    // still loads, so the end of the file is not known before the caller says so.
    static gboolean StopLoad(gpointer data, GError** error)
    {
        Context* context = static_cast<Context*>(data);
        const gboolean done = Finish(*context, error);
        delete context;
        return done;
    }

    static gboolean Finish(Context& context, GError** error)
    {
        Picture picture;
        if (!LoadPicture(context.bytes, picture, error))
            return FALSE;
        int width = picture.Width();
        int height = picture.Height();
        if (context.sizeFunc != nullptr) {
            context.sizeFunc(&width, &height, context.userData);
            // A caller asking for no pixels wanted only the size (gdk_pixbuf_get_file_info).
            if (width == 0 || height == 0)
                return TRUE;
        }
        GdkPixbuf* pixbuf = MakePixbuf(picture, error);
        if (pixbuf == nullptr)
            return FALSE;
        if (context.preparedFunc != nullptr)
            context.preparedFunc(pixbuf, nullptr, context.userData);
        if (context.updatedFunc != nullptr)
            context.updatedFunc(pixbuf, 0, 0, picture.Width(), picture.Height(), context.userData);
        g_object_unref(pixbuf);
        return TRUE;
    }
};
