// What scripts/pixbuf-figures measures of a Qt image reader, in a process of its own:
//
//   qtloadN FILE   reads FILE through QImageReader (the reader's size asked first, so that the
//                  handler is chosen, its plug-in loaded and the header read before the read);
//                  prints the picture's width, height and QImage format, the process's peak
//                  resident memory in bytes, and how far the read raised it
//
// Plug-ins come from QT_PLUGIN_PATH, as for any Qt program. Instructions are callgrind's,
// inside QImageReader::read(QImage*) alone (--toggle-collect).
#include "bench/ProcField.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    if (!reader.size().isValid()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    const long long before = ProcField("/proc/self/status", "VmHWM", 1024);
    QImage image;
    if (!reader.read(&image)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    const long long peak = ProcField("/proc/self/status", "VmHWM", 1024);
    std::printf("%d %d %d %lld %lld\n", image.width(), image.height(), static_cast<int>(image.format()), peak,
                peak - before);
    return 0;
}
