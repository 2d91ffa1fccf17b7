// zit import: a texture built from a PNG, TGA, BMP or JPEG picture by the library's own
// ZitImage, so what the tool makes is what the plug-in reads. Without the options that ask for
// more, the writer averages the chain and storing narrows the colours; with them, ImportLevels
// makes each level.
#include "platform/SystemError.h"
#include "tools/zit/ImportLevels.h"
#include "tools/zit/ImportSource.h"
#include "tools/zit/SourcePicture.h"
#include "tools/zit/ZitCommands.h"
#include "zit/ZitImage.h"

#include <cstdio>

namespace {

// The picture at the texture's size: filtered when --filter asks, otherwise sampled at the
// nearest pixel as ZitImage::CopyFrom samples it. False when memory runs out.
bool ScalePicture(ColorLevel& picture, const ImportOptions& options, int width, int height)
{
    if (width == picture.width && height == picture.height)
        return true;
    ColorLevel scaled;
    if (options.filter) {
        ResampleSettings settings;
        settings.filter = *options.filter;
        settings.linear = options.linear;
        settings.alphaWeighted = options.format->HasAlpha();  // as for a chain (ImportLevels)
        if (!ResizeLevel(picture, width, height, settings, scaled))
            return false;
    } else {
        if (!scaled.Allocate(width, height))
            return false;
        PictureImage target(width, height, scaled.colors.get(), nullptr, 0);
        const PictureImage source(picture.width, picture.height, picture.colors.get(), nullptr, 0);
        target.CopyFrom(0, 0, -1, -1, source, 0, 0, -1, -1);
    }
    picture = std::move(scaled);
    return true;
}

// The writer's way: the picture's colours (or its palette's indices), copied into the texture
// at its size by sampling; the chain averaged on saving.
int BuildAsBefore(ColorLevel picture, const ImportOptions& options, int width, int height, ZitImage& texture,
                  bool& reduced)
{
    const ZitFormat& format = *options.format;
    ImportSource source;
    std::string error;
    if (!source.Build(std::move(picture), format, error))
        return Fail(options.input + ": " + error);
    reduced = source.Reduced();
    const int flags = options.mipmaps ? ZitMipmapFlag : 0;
    if (texture.Create(format.colorBits, format.colorKind, source.EntryCount(), format.IndexBits(), width, height,
                       static_cast<int>(static_cast<std::uint32_t>(options.extra)), flags) == 0)
        return Fail(TooLargeText(format, width, height));
    const PictureImage sourceImage = source.AsImage();
    if (texture.CopyFrom(0, 0, -1, -1, sourceImage, 0, 0, -1, -1) == 0)
        return Fail("cannot copy the picture into the texture");
    return ExitSuccess;
}

// False, having said why, when the options ask for what cannot be done to any picture.
bool OptionsAgree(const ImportOptions& options)
{
    const ZitFormat& format = *options.format;
    if (options.keepCoverage >= 0 && !format.HasAlpha()) {
        Fail(std::string("--keep-coverage needs a format with alpha; ") + format.name + " has none");
        return false;
    }
    if (options.linear && !options.mipmaps && !options.filter) {
        Fail("--linear needs --mipmaps or --filter: it says how they filter");
        return false;
    }
    return true;
}

}  // namespace

int RunImport(const ImportOptions& options)
{
    const bool fromStandardInput = options.input == StandardStreamName;
    FileFacts facts;
    std::string error;
    if (!fromStandardInput && !CheckRegularInput(options.input, facts, error))
        return Fail(error);
    if (options.output == StandardStreamName) {
        Fail("the texture is written to a file; - names the standard input or output only where a picture goes");
        return ExitBadCommandLine;
    }
    OutputPlan plan;
    if (!fromStandardInput)
        plan.AddInput(options.input);
    plan.AddOutput(options.output, options.input);
    if (!plan.Check(error)) {
        Fail(error);
        return ExitBadCommandLine;
    }
    const ZitFormat& format = *options.format;
    if (!OptionsAgree(options))
        return ExitBadCommandLine;
    RgbaPicture picture;
    if (!ReadSourcePicture(options.input, ZitMaxSide, picture, error))
        return Fail(error);
    const int width = options.width != 0 ? options.width : picture.width;
    const int height = options.height != 0 ? options.height : picture.height;
    // At 4 bits a row of odd width does not start on a byte boundary, and the plug-in would
    // read every other row from the wrong nibbles.
    if (format.IndexBits() == 4 && width % 2 != 0)
        return Fail(std::string(format.name) + " needs an even width; the texture would be " + std::to_string(width) +
                    " pixels wide (use --size)");
    ColorLevel colors;
    if (!ColorLevelFromPicture(picture, colors))
        return Fail(options.input + ": out of memory");
    picture = RgbaPicture();

    // The writer's way samples while copying; filtering, and levels made here, need the picture
    // at the texture's size first.
    if ((options.filter || options.MakesLevels()) && !ScalePicture(colors, options, width, height))
        return Fail(options.input + ": out of memory");
    ZitImage texture;
    bool reduced = false;
    if (options.MakesLevels()) {
        if (!MakeTextureLevels(std::move(colors), options, texture, reduced, error))
            return Fail(error);
    } else {
        const int status = BuildAsBefore(std::move(colors), options, width, height, texture, reduced);
        if (status != ExitSuccess)
            return status;
    }
    if (reduced)
        std::fprintf(stderr, "zit: %s: more than %d distinct colours as %s entries, reduced to a palette of %d\n",
                     options.input.c_str(), format.paletteLimit, format.Layout(), texture.PaletteCount());
    if (texture.Save(options.output.c_str()) == 0)
        return Fail("cannot write " + options.output + ": " + SystemErrorText(texture.FileError()));
    return ExitSuccess;
}

int RunImportFolder(const ImportOptions& options)
{
    if (!OptionsAgree(options))
        return ExitBadCommandLine;
    const auto convert = [&options](const std::string& input, const std::string& output) {
        ImportOptions single = options;
        single.input = input;
        single.output = output;
        return RunImport(single);
    };
    return RunFolder(options.folder, {".png", ".tga", ".bmp", ".jpg", ".jpeg"}, ".zit", convert);
}
