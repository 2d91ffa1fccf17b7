// What scripts/pixbuf-figures measures of a gdk-pixbuf loader, each in a process of its own:
//
//   pixbufload load TYPE FILE   the file through a GdkPixbufLoader of TYPE in 64 KiB chunks, as
//                               gdk-pixbuf's own file functions feed one; prints the picture's
//                               size and the process's peak resident memory in bytes
//   pixbufload info FILE        gdk_pixbuf_get_file_info; prints the size and the bytes the
//                               process read from files meanwhile
//
// Loaders come from GDK_PIXBUF_MODULE_FILE, as for any gdk-pixbuf program.
#include "bench/ProcField.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Load(const char* type, const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        return 1;
    }
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    bool loaded = loader != nullptr;
    std::vector<guchar> chunk(65536);
    while (loaded) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file);
        if (count == 0)
            break;
        loaded = gdk_pixbuf_loader_write(loader, chunk.data(), count, &error) != FALSE;
    }
    std::fclose(file);
    if (loader != nullptr && gdk_pixbuf_loader_close(loader, loaded ? &error : nullptr) == FALSE)
        loaded = false;
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path, error != nullptr ? error->message : "no picture");
        return 1;
    }
    std::printf("%d %d %lld\n", gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                ProcField("/proc/self/status", "VmHWM", 1024));
    g_object_unref(loader);
    return 0;
}

int Info(const char* path)
{
    const long long before = ProcField("/proc/self/io", "rchar", 1);
    int width = 0;
    int height = 0;
    const GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path, &width, &height);
    const long long read = ProcField("/proc/self/io", "rchar", 1) - before;
    if (format == nullptr) {
        std::fprintf(stderr, "%s: no loader tells its size\n", path);
        return 1;
    }
    std::printf("%d %d %lld\n", width, height, read);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "load")
        return Load(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "info")
        return Info(argv[2]);
    std::fprintf(stderr, "usage: pixbufload load TYPE FILE | pixbufload info FILE\n");
    return 2;
}
