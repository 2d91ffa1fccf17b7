// zit import: a texture built from a PNG picture by the library's own ZitImage, so what the
// tool makes is what the plug-in reads.
#include "platform/SystemError.h"
#include "tools/zit/ImportSource.h"
#include "tools/zit/ZitCommands.h"
#include "zit/ZitImage.h"

int RunImport(const ImportOptions& options)
{
    FileFacts facts;
    std::string error;
    if (!CheckRegularInput(options.input, facts, error))
        return Fail(error);
    OutputPlan plan;
    plan.AddInput(options.input);
    plan.AddOutput(options.output, options.input);
    if (!plan.Check(error)) {
        Fail(error);
        return ExitBadCommandLine;
    }
    const ZitFormat& format = *options.format;
    RgbaPicture picture;
    if (!ReadPng(options.input, ZitMaxSide, picture, error))
        return Fail(error);
    const int width = options.width != 0 ? options.width : picture.width;
    const int height = options.height != 0 ? options.height : picture.height;
    // At 4 bits a row of odd width does not start on a byte boundary, and the plug-in would
    // read every other row from the wrong nibbles.
    if (format.IndexBits() == 4 && width % 2 != 0)
        return Fail(std::string(format.name) + " needs an even width; the texture would be " + std::to_string(width) +
                    " pixels wide (use --size)");
    ImportSource source;
    if (!source.Build(picture, format, error))
        return Fail(options.input + ": " + error);

    ZitImage texture;
    const int flags = options.mipmaps ? ZitMipmapFlag : 0;
    if (texture.Create(format.colorBits, format.colorKind, source.EntryCount(), format.IndexBits(), width, height,
                       static_cast<int>(static_cast<std::uint32_t>(options.extra)), flags) == 0)
        return Fail("a " + std::to_string(width) + " x " + std::to_string(height) + " " + format.name +
                    " texture is too large to hold");
    const PictureImage sourceImage = source.AsImage();
    if (texture.CopyFrom(0, 0, -1, -1, sourceImage, 0, 0, -1, -1) == 0)
        return Fail("cannot copy the picture into the texture");
    if (texture.Save(options.output.c_str()) == 0)
        return Fail("cannot write " + options.output + ": " + SystemErrorText(texture.FileError()));
    return ExitSuccess;
}
