// zit export: a level of a texture, or every stored level, as RGBA PNG pictures.
#include "image/ColorCodec.h"
#include "platform/StandardStreams.h"
#include "png/PngFile.h"
#include "tools/zit/ZitCommands.h"
#include "zit/ZitImage.h"

#include <memory>
#include <new>

namespace {

// Inserts "-LEVEL" before a trailing ".png", or appends "-LEVEL.png" when there is none, so
// "tex.png" and "tex" both give "tex-2.png" for level 2. A name that is exactly ".png" is not
// longer than the suffix, so it keeps its whole text and gives ".png-2.png".
std::string LevelFileName(const std::string& output, int level)
{
    const std::string suffix = ".png";
    const bool hasSuffix =
        output.size() > suffix.size() && output.compare(output.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (hasSuffix ? output.substr(0, output.size() - suffix.size()) : output) + "-" + std::to_string(level) +
           suffix;
}

bool ExportLevel(const ZitImage& image, int level, const std::string& output, std::string& error)
{
    // Width and height start at the full size, and StoredLevel overwrites them with the level's
    // own. Its result is not checked because RunExport only passes levels below ExportableLevels.
    int width = image.Width();
    int height = image.Height();
    std::int64_t start = 0;
    std::int64_t size = 0;
    image.Header().StoredLevel(level, width, height, start, size);
    // Without an alpha channel the codecs give alpha 0, which would make the PNG invisible.
    const bool hasAlpha = ColorLayoutHasAlpha(image.ColorBits(), image.ColorKind());
    // The count is computed in size_t because at the 65535 x 65535 limit the pixel count alone
    // exceeds an int, and the buffer needs four bytes for each pixel.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::unique_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[count * 4]);
    if (rows == nullptr) {
        error = "out of memory";
        return false;
    }
    std::uint8_t* at = rows.get();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, at += 4) {
            // The packed colour is split the way the shifts read it: red in bits 16-23, green in
            // 8-15, blue in 0-7 and alpha in 24-31.
            const std::uint32_t color =
                ShownColor(image.GetLevelPixel(level, x, y, 0), image.ColorBits(), image.ColorKind());
            at[0] = static_cast<std::uint8_t>(color >> 16);
            at[1] = static_cast<std::uint8_t>(color >> 8);
            at[2] = static_cast<std::uint8_t>(color);
            at[3] = hasAlpha ? static_cast<std::uint8_t>(color >> 24) : 0xFF;
        }
    }
    EncodedPng png;
    // The whole picture is encoded in memory first, and && stops at the first failure, leaving its
    // reason in error.
    return EncodePng(width, height, 4, rows.get(), png, error) &&
           WriteCommandOutput(output, {{png.bytes.get(), png.size}}, error);
}

// The levels that can be exported: level 0 whenever the picture has pixels, then the chain.
int ExportableLevels(const ZitImage& image)
{
    // A side of 0 pixels means there is nothing to export. Otherwise counting stops at the first
    // level not stored: with levels 1 and 2 stored and 3 not, the result is 3, so the valid levels
    // are 0 to 2.
    if (image.Width() < 1 || image.Height() < 1)
        return 0;
    int count = 1;
    while (image.LevelStored(count))
        ++count;
    return count;
}

}  // namespace

// Everything is checked before any pixel is written: the input is a regular file with a ZIT
// header, the whole texture loads, the level exists, the standard-output rules hold and the output
// plan finds no clash. Only then are the levels written, and the run stops at the first failure.
int RunExport(const ExportOptions& options)
{
    const std::string& input = options.input;
    ZitFile file;
    FileFacts facts;
    std::string error;
    if (!CheckRegularInput(input, facts, error) || !ReadZitHeader(input, file, error))
        return Fail(error);
    WarnAboutLength(input, file);
    ZitImage image;
    if (image.Load(input.c_str()) == 0)
        return Fail("cannot load " + input + ": its blocks are too large to hold");
    const int levels = ExportableLevels(image);
    if (levels == 0)
        return Fail(input + " is " + std::to_string(image.Width()) + " x " + std::to_string(image.Height()) +
                    " pixels: there is no picture to export");
    // The level is compared as a 64-bit value before the int cast at first, so a huge --level is
    // refused instead of wrapping.
    if (options.level >= static_cast<std::uint64_t>(levels))
        return Fail(input + " has no level " + std::to_string(options.level) + "; its stored levels are 0 to " +
                    std::to_string(levels - 1));
    if (options.output == StandardStreamName && options.allLevels) {
        Fail("--all-levels writes a file a level; the standard output holds one picture");
        return ExitBadCommandLine;
    }
    if (options.output == StandardStreamName && IsTerminal(stdout)) {
        Fail("will not write a PNG picture to a terminal; send the standard output to a file or a pipe");
        return ExitBadCommandLine;
    }
    const int first = options.allLevels ? 0 : static_cast<int>(options.level);
    const int last = options.allLevels ? levels - 1 : first;
    std::vector<std::string> outputs;
    OutputPlan plan;
    plan.AddInput(input);
    // The names are fixed once here so that the plan can check every output before anything is
    // written; the write loop then reuses them by level - first.
    for (int level = first; level <= last; ++level) {
        outputs.push_back(options.allLevels ? LevelFileName(options.output, level) : options.output);
        plan.AddOutput(outputs.back(), input);
    }
    if (!plan.Check(error)) {
        Fail(error);
        return ExitBadCommandLine;
    }
    for (int level = first; level <= last; ++level) {
        if (!ExportLevel(image, level, outputs[static_cast<std::size_t>(level - first)], error))
            return Fail(error);
    }
    return ExitSuccess;
}

int RunExportFolder(const ExportOptions& options)
{
    // Each matching .zit file goes through RunExport with its own paths, and level and allLevels
    // apply to every file alike.
    const auto convert = [&options](const std::string& input, const std::string& output) {
        ExportOptions single = options;
        single.input = input;
        single.output = output;
        return RunExport(single);
    };
    return RunFolder(options.folder, {".zit"}, ".png", convert);
}
