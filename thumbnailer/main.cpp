// kobran-desmol-thumbnailer: the thumbnailer the desktop's thumbnail services run (GNOME's
// factory inside its sandbox, XFCE's tumbler), named by kobran-desmol.thumbnailer. It reads
// nothing but the input file and writes nothing but the output, so it runs with only /usr
// visible, and needs no gdk-pixbuf module.
#include "image/FileSource.h"
#include "platform/FileReplacement.h"
#include "png/PngFile.h"
#include "thumbnailer/InputPath.h"
#include "thumbnailer/Thumbnail.h"
#include "thumbnailer/ThumbnailOutput.h"
#include "tools/common/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The desktops' "normal" thumbnail size (a 128-pixel square), what a service asks when it says nothing.
constexpr std::uint64_t DefaultSize = 128;
// Past its largest size (1024) with room to spare; the picture's own ceiling bounds the rest.
constexpr std::uint64_t LargestSize = 16384;

struct ClosingFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool MakeThumbnailFile(const std::string& input, const std::string& output, int size, std::string& error)
{
    std::unique_ptr<std::FILE, ClosingFile> file(std::fopen(input.c_str(), "rb"));
    if (file == nullptr) {
        error = "cannot read " + input + ": " + std::strerror(errno);
        return false;
    }
    FileSource source(file.get());
    ThumbnailReader reader;
    Thumbnail thumbnail;
    std::string reason;
    if (!reader.Open(source, reason) || !reader.Read(size, thumbnail, reason)) {
        error = input + ": " + reason;
        return false;
    }
    EncodedPng png;
    return EncodePng(thumbnail.width, thumbnail.height, thumbnail.channels, thumbnail.rows.get(), png, error,
                     PngEffort::Fastest) &&
           WriteThumbnailOutput(output, png.bytes.get(), png.size, error);
}

}  // namespace

int main(int argc, char** argv)
{
    RemoveTemporaryOnSignals();
    CLI::App app{"Makes a PNG thumbnail of a ZIT texture or a Softimage PIC picture, as the desktop's thumbnail "
                 "services ask (kobran-desmol.thumbnailer): the picture, or the smallest level of a texture's "
                 "mipmap chain at least as large, scaled with a filter to fit a square of SIZE pixels, never "
                 "enlarged, its alpha kept.",
                 "kobran-desmol-thumbnailer"};
    AddVersion(app);
    std::uint64_t size = DefaultSize;
    std::string input;
    std::string output;
    AddDecimalOption(app, "-s,--size", LargestSize, size, "the thumbnail's longer side at most, in pixels (128)");
    app.add_option("INPUT", input, "the picture: a path or a file:// URI")->required();
    app.add_option("OUTPUT", output, "the PNG file to write")->required();
    if (const int status = ParseCommandLine(app, argc, argv); status >= 0)
        return status;
    if (size == 0) {
        Complain(app, "--size needs a number from 1 to " + std::to_string(LargestSize));
        return ExitBadCommandLine;
    }
    std::string path;
    std::string error;
    OutputPlan plan;
    if (!InputPath(input, path, error)) {
        Complain(app, error);
        return ExitBadCommandLine;
    }
    plan.AddInput(path);
    plan.AddOutput(output, path);
    if (!plan.Check(error)) {
        Complain(app, error);
        return ExitBadCommandLine;
    }
    if (!MakeThumbnailFile(path, output, static_cast<int>(size), error)) {
        Complain(app, error);
        return ExitFailure;
    }
    return ExitSuccess;
}
