#include "desktop/PixbufModule.h"

#include "image/FileSource.h"

#include <cstdio>
#include <new>

namespace {

// The licence both modules report to gdk-pixbuf: the project's own (LICENSE).
constexpr const char* PixbufModuleLicense = "MIT";

GdkPixbufError ErrorOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::NotThisFormat:
    case Refusal::NoCodec: return GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    case Refusal::OverCeiling:
    case Refusal::NoMemory: return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case Refusal::ReadFailed: return GDK_PIXBUF_ERROR_FAILED;
    default: return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    }
}

// One load: gdk-pixbuf's callbacks, the driver, and the pixbuf once it is made.
struct Context final : PictureHost {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;
    PictureDriver driver{pixbufFormat.picture};
    GdkPixbuf* pixbuf = nullptr;

    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context()
    {
        if (pixbuf != nullptr)
            g_object_unref(pixbuf);
    }

    bool Sized(PictureDriver&) override
    {
        if (sizeFunc == nullptr)
            return true;
        int width = driver.Width();
        int height = driver.Height();
        sizeFunc(&width, &height, userData);
        // A caller asking for no pixels wanted only the size (gdk_pixbuf_get_file_info).
        if (width == 0 || height == 0)
            return false;
        // gdk-pixbuf scales the picture to the size asked for; a texture's mipmap chain may
        // hold a level much closer to it.
        driver.Request(width, height);
        return true;
    }
    PixelOrder Order(const PictureDriver&) const override
    {
        return driver.HasAlpha() ? PixelOrder::Rgba : PixelOrder::Rgb;
    }
    bool Allocate(const PictureDriver&, RowTarget& target) override
    {
        pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, driver.HasAlpha() ? TRUE : FALSE, 8, driver.RowsWidth(),
                                driver.RowsHeight());
        if (pixbuf == nullptr)
            return false;
        target = {gdk_pixbuf_get_pixels(pixbuf), static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)),
                  Order(driver)};
        return true;
    }
    void Started() override
    {
        if (preparedFunc != nullptr)
            preparedFunc(pixbuf, nullptr, userData);
    }
    void RowsWritten(int first, int count) override
    {
        if (updatedFunc != nullptr)
            updatedFunc(pixbuf, 0, first, driver.RowsWidth(), count, userData);
    }

    // A refused load answers with its reason on every later call too.
    gboolean Checked(bool going, GError** error) const
    {
        if (going)
            return TRUE;
        g_set_error_literal(error, GDK_PIXBUF_ERROR, ErrorOf(driver.Refused()), driver.Reason());
        return FALSE;
    }
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error)
{
    auto* context = new (std::nothrow) Context();
    if (context == nullptr || context->driver.Stage() == DriverStage::Refused) {
        delete context;
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "no memory to begin loading the picture");
        return nullptr;
    }
    context->sizeFunc = sizeFunc;
    context->preparedFunc = preparedFunc;
    context->updatedFunc = updatedFunc;
    context->userData = userData;
    return context;
}

gboolean LoadIncrement(gpointer data, const guchar* bytes, guint count, GError** error)
{
    auto& context = *static_cast<Context*>(data);
    return context.Checked(context.driver.Push(bytes, count, context), error);
}

// The file has ended: a short one shows what it holds, the rest as if its bytes were 0.
gboolean StopLoad(gpointer data, GError** error)
{
    auto* context = static_cast<Context*>(data);
    const gboolean done = context->Checked(context->driver.PushEnd(*context), error);
    delete context;
    return done;
}

// gdk_pixbuf_new_from_file hands over a FILE, read from where it stands.
GdkPixbuf* Load(std::FILE* file, GError** error)
{
    Context context;
    FileSource source(file);
    if (context.Checked(context.driver.Pull(source, context), error) == FALSE)
        return nullptr;
    return GDK_PIXBUF(g_object_ref(context.pixbuf));
}

}  // namespace

void fill_vtable(GdkPixbufModule* module)
{
    module->load = Load;
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

// Both modules keep no state between calls, so both are flagged thread-safe.
void fill_info(GdkPixbufFormat* info)
{
    info->name = const_cast<gchar*>(pixbufFormat.name);
    info->signature = pixbufFormat.signature;
    info->description = const_cast<gchar*>(pixbufFormat.description);
    info->mime_types = const_cast<gchar**>(pixbufFormat.mimeTypes);
    info->extensions = const_cast<gchar**>(pixbufFormat.extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>(PixbufModuleLicense);
}
