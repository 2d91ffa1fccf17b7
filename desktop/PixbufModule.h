// The gdk-pixbuf loader module of one format, on the format's row stream (image/RowStream.h):
// the size is told as soon as the header is in, the pixbuf is filled row by row as the bytes
// arrive (each band of rows signalled updated), and nothing of the file is kept that the rows
// no longer need. A picture that would cost much more than the file's bytes could stand for
// waits, holding what came, until enough of the file has come. Each call works on its own
// context only, so gdk-pixbuf may run the module on several threads at once.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "image/GatheredBytes.h"
#include "image/PictureLimit.h"
#include "image/RowStream.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Sets `error` (when asked for) to a gdk-pixbuf error of `code` saying `message`.
void SetPixbufError(GError** error, GdkPixbufError code, const char* message);

// A pixbuf of `width` x `height` pixels, with an alpha channel when `alpha`; nullptr, `error`
// set, when there is no memory for it.
GdkPixbuf* NewPixbuf(int width, int height, bool alpha, GError** error);

// The bytes a pixbuf of that size takes: what the picture costs the loader.
std::uint64_t PixbufBytes(int width, int height, bool alpha);

// The chunks `load` reads a FILE in, as gdk-pixbuf's own file functions do.
constexpr std::size_t PixbufChunkBytes = 65536;

// What a loader module of one format needs of it. `Format` provides:
//   using Stream: the format's RowStream, default-constructible
//   static bool HasMagic(bytes, size): whether the file begins as the plug-in recognises one
//   static constexpr const char* unknown: the message of a file without the magic
//   static constexpr const char* refusal: the message of a file with it that does not load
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
    using Stream = typename Format::Stream;

    struct Context {
        GdkPixbufModuleSizeFunc sizeFunc = nullptr;
        GdkPixbufModulePreparedFunc preparedFunc = nullptr;
        GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
        gpointer userData = nullptr;
        Stream stream;
        // The file's first bytes, which tell a file of another kind from a damaged one.
        std::uint8_t firstBytes[4] = {};
        std::size_t firstCount = 0;
        std::uint64_t bytesSeen = 0;
        // The caller asked for the size alone: every further byte is dropped.
        bool sizeOnly = false;
        // A costly picture whose file has not yet shown that it holds enough: its bytes wait.
        bool waiting = false;
        GatheredBytes held;
        GdkPixbuf* pixbuf = nullptr;
        // Once a call has failed, the load stays failed with the same kind of error.
        bool failed = false;
        GdkPixbufError failure = GDK_PIXBUF_ERROR_FAILED;
        const char* failureMessage = nullptr;

        Context() = default;
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;
        ~Context()
        {
            if (pixbuf != nullptr)
                g_object_unref(pixbuf);
        }
    };

    static gboolean Fail(Context& context, GError** error, GdkPixbufError code, const char* message)
    {
        context.failed = true;
        context.failure = code;
        context.failureMessage = message;
        SetPixbufError(error, code, message);
        return FALSE;
    }

    // The plug-ins decode without looking at the magic (the host has asked them first); it
    // only tells a file of another kind from a damaged one here.
    static gboolean Refuse(Context& context, GError** error)
    {
        if (Format::HasMagic(context.firstBytes, context.firstCount))
            return Fail(context, error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, Format::refusal);
        return Fail(context, error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, Format::unknown);
    }

    // Signals the rows the stream has written since `before` as one band.
    static void SignalRows(Context& context, int before)
    {
        const int done = context.stream.RowsDone();
        if (done > before && context.updatedFunc != nullptr)
            context.updatedFunc(context.pixbuf, 0, before, context.stream.RowsWidth(), done - before, context.userData);
    }

    static void FeedRows(Context& context, const std::uint8_t* bytes, std::size_t count)
    {
        const int before = context.stream.RowsDone();
        context.stream.Feed(bytes, count);
        SignalRows(context, before);
    }

    static gboolean StartRows(Context& context, GError** error)
    {
        Stream& stream = context.stream;
        const bool alpha = stream.HasAlpha();
        context.pixbuf = NewPixbuf(stream.RowsWidth(), stream.RowsHeight(), alpha, nullptr);
        if (context.pixbuf == nullptr)
            return Fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory for the picture");
        const RowTarget target{gdk_pixbuf_get_pixels(context.pixbuf),
                               static_cast<std::size_t>(gdk_pixbuf_get_rowstride(context.pixbuf)),
                               alpha ? PixelOrder::Rgba : PixelOrder::Rgb};
        stream.Start(target);
        if (stream.Stage() == StreamStage::Refused)
            return Fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory to decode the picture");
        if (context.preparedFunc != nullptr)
            context.preparedFunc(context.pixbuf, nullptr, context.userData);
        // Rows that need no bytes (past a texture's pixel block) are written by Start itself.
        SignalRows(context, 0);
        return TRUE;
    }

    // A costly picture starts once the bytes so far could stand for it: what waited goes in then.
    static gboolean StartWhenHeld(Context& context, GError** error)
    {
        if (!context.stream.FileCanHold(context.bytesSeen))
            return TRUE;
        context.waiting = false;
        if (StartRows(context, error) == FALSE)
            return FALSE;
        FeedRows(context, context.held.Data(), context.held.Size());
        context.held.Clear();
        return TRUE;
    }

    // The size is known: the caller is told, and may want the size alone or a smaller picture.
    static gboolean OnSized(Context& context, GError** error)
    {
        Stream& stream = context.stream;
        // The plug-ins hand a host a bitmap of no pixels; a pixbuf cannot be one.
        if (stream.Width() <= 0 || stream.Height() <= 0)
            return Fail(context, error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the picture has no pixels");
        int width = stream.Width();
        int height = stream.Height();
        if (context.sizeFunc != nullptr) {
            context.sizeFunc(&width, &height, context.userData);
            // A caller asking for no pixels wanted only the size (gdk_pixbuf_get_file_info).
            if (width == 0 || height == 0) {
                context.sizeOnly = true;
                return TRUE;
            }
            // gdk-pixbuf scales the picture to the size asked for; a texture's mipmap chain
            // may hold a level much closer to it.
            stream.Request(width, height);
        }
        // The pixbuf is the loader's cost; a costly one waits until the file has shown that it
        // could stand for the picture, as the plug-ins' rule has it.
        const std::uint64_t cost = PixbufBytes(stream.RowsWidth(), stream.RowsHeight(), stream.HasAlpha());
        if (cost <= AlwaysLoadedCost || stream.FileCanHold(context.bytesSeen))
            return StartRows(context, error);
        context.waiting = true;
        return TRUE;
    }

    static void RememberFirstBytes(Context& context, const std::uint8_t* bytes, std::size_t count)
    {
        const std::size_t taken = std::min(count, sizeof context.firstBytes - context.firstCount);
        std::memcpy(context.firstBytes + context.firstCount, bytes, taken);
        context.firstCount += taken;
    }

    static gboolean Increment(Context& context, const std::uint8_t* bytes, std::size_t count, GError** error)
    {
        if (context.failed)
            return Fail(context, error, context.failure, context.failureMessage);
        RememberFirstBytes(context, bytes, count);
        context.bytesSeen += count;
        if (context.sizeOnly)
            return TRUE;
        Stream& stream = context.stream;
        if (stream.Stage() == StreamStage::Header) {
            const std::size_t taken = stream.Feed(bytes, count);
            bytes += taken;
            count -= taken;
            if (stream.Stage() == StreamStage::Refused)
                return Refuse(context, error);
            if (stream.Stage() != StreamStage::Sized)
                return TRUE;
            if (OnSized(context, error) == FALSE)
                return FALSE;
            if (context.sizeOnly)
                return TRUE;
        }
        if (context.waiting) {
            if (!context.held.Append(bytes, count))
                return Fail(context, error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory to hold the file's bytes");
            return StartWhenHeld(context, error);
        }
        FeedRows(context, bytes, count);
        return TRUE;
    }

    // The file has ended: a short one shows what it holds, the rest as if its bytes were 0.
    static gboolean Finish(Context& context, GError** error)
    {
        if (context.failed)
            return Fail(context, error, context.failure, context.failureMessage);
        if (context.sizeOnly)
            return TRUE;
        Stream& stream = context.stream;
        if (stream.Stage() == StreamStage::Header)
            stream.Finish();
        if (stream.Stage() == StreamStage::Refused)
            return Refuse(context, error);
        // The file ended before it could stand for so costly a picture.
        if (context.waiting)
            return Fail(context, error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, Format::refusal);
        const int before = stream.RowsDone();
        stream.Finish();
        SignalRows(context, before);
        return TRUE;
    }

    static GdkPixbuf* Load(std::FILE* file, GError** error)
    {
        Context context;
        auto* chunk = static_cast<std::uint8_t*>(g_try_malloc(PixbufChunkBytes));
        if (chunk == nullptr) {
            SetPixbufError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory to read the file");
            return nullptr;
        }
        bool loaded = true;
        for (std::size_t count = PixbufChunkBytes; loaded && count == PixbufChunkBytes;) {
            count = std::fread(chunk, 1, PixbufChunkBytes, file);
            loaded = Increment(context, chunk, count, error) != FALSE;
        }
        g_free(chunk);
        if (loaded && std::ferror(file) != 0) {
            g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "the file could not be read: %s",
                        g_strerror(errno));
            return nullptr;
        }
        if (!loaded || Finish(context, error) == FALSE)
            return nullptr;
        return GDK_PIXBUF(g_object_ref(context.pixbuf));
    }

    static gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                              GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error)
    {
        auto* context = new (std::nothrow) Context();
        if (context == nullptr) {
            SetPixbufError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory to begin loading the picture");
            return nullptr;
        }
        context->sizeFunc = sizeFunc;
        context->preparedFunc = preparedFunc;
        context->updatedFunc = updatedFunc;
        context->userData = userData;
        return context;
    }

    static gboolean LoadIncrement(gpointer data, const guchar* bytes, guint count, GError** error)
    {
        return Increment(*static_cast<Context*>(data), bytes, count, error);
    }

    static gboolean StopLoad(gpointer data, GError** error)
    {
        auto* context = static_cast<Context*>(data);
        const gboolean done = Finish(*context, error);
        delete context;
        return done;
    }
};
