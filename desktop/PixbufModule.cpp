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

struct Context {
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
};

// A refused load answers with its reason on every later call too.
gboolean Checked(Context& context, GError** error)
{
    if (context.driver.Stage() != DriverStage::Refused)
        return TRUE;
    g_set_error_literal(error, GDK_PIXBUF_ERROR, ErrorOf(context.driver.Refused()), context.driver.Reason());
    return FALSE;
}

void SignalRows(Context& context)
{
    int first = 0;
    int count = 0;
    while (context.driver.TakeBand(first, count)) {
        if (context.updatedFunc != nullptr)
            context.updatedFunc(context.pixbuf, 0, first, context.driver.RowsWidth(), count, context.userData);
    }
}

// The size is known: the caller is told, and may want the size alone or a smaller picture.
void OnSized(Context& context)
{
    PictureDriver& driver = context.driver;
    int width = driver.Width();
    int height = driver.Height();
    if (context.sizeFunc != nullptr) {
        context.sizeFunc(&width, &height, context.userData);
        // A caller asking for no pixels wanted only the size (gdk_pixbuf_get_file_info).
        if (width == 0 || height == 0)
            return driver.StopAtSize();
        // gdk-pixbuf scales the picture to the size asked for; a texture's mipmap chain may
        // hold a level much closer to it.
        driver.Request(width, height);
    }
    driver.Admit(driver.HasAlpha() ? PixelOrder::Rgba : PixelOrder::Rgb);
}

void StartRows(Context& context)
{
    PictureDriver& driver = context.driver;
    const bool alpha = driver.HasAlpha();
    context.pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, driver.RowsWidth(), driver.RowsHeight());
    if (context.pixbuf == nullptr)
        return driver.Refuse(Refusal::NoMemory);
    driver.Start({gdk_pixbuf_get_pixels(context.pixbuf),
                  static_cast<std::size_t>(gdk_pixbuf_get_rowstride(context.pixbuf)),
                  alpha ? PixelOrder::Rgba : PixelOrder::Rgb});
    if (driver.Stage() == DriverStage::Refused)
        return;
    if (context.preparedFunc != nullptr)
        context.preparedFunc(context.pixbuf, nullptr, context.userData);
    SignalRows(context);
}

gboolean Increment(Context& context, const std::uint8_t* bytes, std::size_t count, GError** error)
{
    PictureDriver& driver = context.driver;
    const bool sizing = driver.Stage() == DriverStage::Header;
    const std::size_t taken = driver.Feed(bytes, count);
    if (sizing && driver.Stage() == DriverStage::Sized) {
        OnSized(context);
        if (driver.Stage() == DriverStage::Admitted)
            StartRows(context);
        // The rest of the chunk goes to the rows (or waits, for a costly picture).
        driver.Feed(bytes + taken, count - taken);
    }
    // A costly picture's file has now shown it can stand for it.
    if (driver.Stage() == DriverStage::Admitted)
        StartRows(context);
    if (context.pixbuf != nullptr)
        SignalRows(context);
    return Checked(context, error);
}

// The file has ended: a short one shows what it holds, the rest as if its bytes were 0.
gboolean Finish(Context& context, GError** error)
{
    context.driver.Finish();
    if (context.pixbuf != nullptr)
        SignalRows(context);
    return Checked(context, error);
}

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
    return Increment(*static_cast<Context*>(data), bytes, count, error);
}

gboolean StopLoad(gpointer data, GError** error)
{
    auto* context = static_cast<Context*>(data);
    const gboolean done = Finish(*context, error);
    delete context;
    return done;
}

// gdk_pixbuf_new_from_file hands over a FILE, read from where it stands.
GdkPixbuf* Load(std::FILE* file, GError** error)
{
    Context context;
    PictureDriver& driver = context.driver;
    FileSource source(file);
    if (driver.ReadSize(source)) {
        const bool alpha = driver.HasAlpha();
        if (driver.ReadAdmission(source, alpha ? PixelOrder::Rgba : PixelOrder::Rgb)) {
            StartRows(context);
            driver.ReadRows(source);
        }
    }
    if (Checked(context, error) == FALSE)
        return nullptr;
    return GDK_PIXBUF(g_object_ref(context.pixbuf));
}

}  // namespace

void FillPixbufVtable(GdkPixbufModule* module)
{
    module->load = Load;
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

// Both modules keep no state between calls, so both are flagged thread-safe.
void FillPixbufInfo(GdkPixbufFormat* info)
{
    info->name = const_cast<gchar*>(pixbufFormat.name);
    info->signature = pixbufFormat.signature;
    info->description = const_cast<gchar*>(pixbufFormat.description);
    info->mime_types = const_cast<gchar**>(pixbufFormat.mimeTypes);
    info->extensions = const_cast<gchar**>(pixbufFormat.extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>(PixbufModuleLicense);
}
