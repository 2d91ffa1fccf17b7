// zit: inspect ZIT textures, export them to PNG, and build new ones from pictures. This
// file reads the command line; each command lives in a file of its own.
#include "tools/common/CommandLine.h"
#include "tools/zit/SourcePicture.h"
#include "tools/zit/ZitCommands.h"
#include "tools/zit/ZitTool.h"

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

namespace {

// Both the top-level help and the import help end with this text, so the two never describe the
// exit status differently.
const char* const exitStatusText =
    "Exit status: 0 on success, 1 when a file could not be read, written or converted, 2 for a\n"
    "bad command line, and for an output that is one of the inputs (also through a link) or\n"
    "two outputs of one name: those are refused before anything is written. Outputs are\n"
    "written whole or not at all: a failed write leaves the previous file as it was. A -r run\n"
    "goes on past a file that fails, says why, and exits with 1 when any did.";

// "rgb332, ... (direct colour); pal8-rgb565, ... (palette of up to 256 entries); ...", from the
// table, each group of one palette size together.
std::string ImportFormatsText()
{
    // A group is a run of neighbouring table entries with the same paletteLimit, so the text
    // follows the table's order. With a and b direct and c of 16 entries, it reads "a, b (direct
    // colour); c (palette of up to 16 entries)". Two runs of one limit that another limit splits
    // become two groups.
    std::string text;
    for (std::size_t i = 0; i < std::size(zitFormats); ++i) {
        const ZitFormat& format = zitFormats[i];
        text += format.name;
        // The last format always ends a group, so the final name gets its label and no trailing
        // comma.
        const bool groupEnds = i + 1 == std::size(zitFormats) || zitFormats[i + 1].paletteLimit != format.paletteLimit;
        if (!groupEnds)
            text += ", ";
        else if (format.IsPalettized())
            text += " (palette of up to " + std::to_string(format.paletteLimit) + " entries)";
        else
            text += " (direct colour)";
        // "; " separates groups only, never after the last one.
        if (groupEnds && i + 1 != std::size(zitFormats))
            text += "; ";
    }
    return text;
}

const char* const importDescription =
    "Builds a texture from a PNG, TGA (with alpha, RLE or not), BMP or JPEG picture, or from\n"
    "one read from the standard input for -; the kind is told by the bytes, not the name.\n"
    "Colours are narrowed to the format's layout, each channel keeping its top bits. A\n"
    "palettized format keeps the picture's colours exactly as entries when they fit; a picture\n"
    "with more distinct colours than the palette holds gets a palette built for it (one for the\n"
    "whole chain), and the tool says so. 4-bit formats need an even width.\n"
    "With -r, every picture under SRC_DIR becomes a texture of the same path under OUT_DIR\n"
    "(NAME.png -> NAME.zit), each made as a single-file run makes it, -j at once. An output\n"
    "newer than its source is skipped unless --force. Each failure is told with its file and\n"
    "the others go on; on a terminal a progress bar (files done, the current file, time left),\n"
    "elsewhere one line a file; then a summary of converted, skipped and failed files.";

const char* const importExamples =
    "Examples:\n"
    "  zit import photo.png t.zit --format pal8-rgb888          a 256-colour palette built\n"
    "  zit import ramp.png t.zit --format rgb565 --dither       no bands in gradients\n"
    "  zit import a.png t.zit --format argb8888 --mipmaps --mipmap-filter mitchell\n"
    "  zit import a.png t.zit --format argb8888 --mipmaps --linear\n"
    "  zit import leaves.png t.zit --format argb1555 --mipmaps --keep-coverage 0.5\n"
    "  zit import big.png t.zit --format rgb888 --size 128x128 --filter mitchell\n"
    "  zit import skin.tga t.zit --format argb4444\n"
    "  convert a.gif tga:- | zit import - t.zit --format argb8888\n"
    "  zit import -r textures -o zit --format pal8-rgb565 --mipmaps -j 2\n"
    "                 every picture under textures/ as zit/.../NAME.zit, where it is\n"
    "                 newer than its texture; a summary counts converted, skipped\n"
    "                 and failed files";

void AddInfo(CLI::App& app, std::vector<std::string>& files)
{
    CLI::App* info = app.add_subcommand(
        "info", "Prints every header field of each texture, the format's name, the palette, and the mipmap\n"
                "levels stored in the pixel block (size, offset in the file, bytes). Warns when a file's\n"
                "length differs from what its header announces; a file that is no ZIT texture is an error.");
    // required: info with no texture is refused by the parser itself.
    info->add_option("FILE", files, "textures")->required();
}

// -r SRC_DIR -o OUT_DIR, and what only a folder run takes.
void AddFolderOptions(CLI::App& command, FolderOptions& folder, const std::string& kind)
{
    CLI::Option* source =
        command
            .add_option("-r,--recursive", folder.source, "convert every " + kind + " under SRC_DIR, keeping the tree")
            ->type_name("SRC_DIR");
    CLI::Option* output =
        command.add_option("-o,--output-dir", folder.output, "the folder a -r run writes into")->type_name("OUT_DIR");
    // -r and -o need each other, so the parser refuses either one given alone.
    source->needs(output);
    output->needs(source);
    // -j, --force and --quiet each need -r, so a single-file run cannot take them; -j is capped at
    // 1024.
    AddDecimalOption(command, "-j,--jobs", 1024, folder.jobs, "with -r, N conversions at once (default: one a core)")
        ->needs(source);
    command.add_flag("--force", folder.force, "with -r, convert also where the output is newer than its source")
        ->needs(source);
    command.add_flag("--quiet", folder.quiet, "with -r, show neither progress nor the summary: failures only")
        ->needs(source);
}

// A single-file run names its input and output; a folder run names neither.
int CheckFiles(const CLI::App& command, const FolderOptions& folder, const std::string& input,
               const std::string& output)
{
    const std::string name = command.get_name();
    // Returns -1 when the names fit the mode, the value RunZit reads as "go on". Otherwise it
    // reports the problem and returns the bad-command-line status.
    if (folder.Given() && (!input.empty() || !output.empty())) {
        Fail(name + " -r takes the folders alone: leave out the file names");
        return ExitBadCommandLine;
    }
    // The positional names are not marked required, because a folder run leaves them out, so their
    // absence in a single-file run is caught here.
    if (!folder.Given() && (input.empty() || output.empty())) {
        Fail(name + " needs a file and the file to write, or -r SRC_DIR -o OUT_DIR; see zit " + name + " --help");
        return ExitBadCommandLine;
    }
    return -1;
}

void AddExport(CLI::App& app, ExportOptions& options)
{
    CLI::App* exporter = app.add_subcommand(
        "export", "Writes a level of the texture (level 0, the full picture, by default) as an RGBA PNG with\n"
                  "its alpha; formats without alpha export opaque, palettized ones their palette colours.\n"
                  "OUT.png - writes the picture to the standard output. With -r, every texture under\n"
                  "SRC_DIR becomes a PNG of the same path under OUT_DIR (NAME.zit -> NAME.png), as\n"
                  "zit import -r does.");
    exporter->add_option("FILE", options.input, "the texture");
    exporter->add_option("OUT.png", options.output, "the picture to write (-: the standard output)");
    AddFolderOptions(*exporter, options.folder, "texture (.zit)");
    CLI::Option* level = AddDecimalOption(*exporter, "--level", 65535, options.level, "export mipmap level N");
    CLI::Option* all =
        exporter->add_flag("--all-levels", options.allLevels, "export every stored level L as OUT-L.png");
    // --level and --all-levels exclude each other: a run exports either one level or every level.
    level->excludes(all);
}

// WxH, each side a decimal number from 1 to 65535.
void TakeSize(const std::string& text, ImportOptions& options)
{
    // Splits at the first x or X. "128x64" gives width 128 and height 64; "128x" leaves an empty
    // height text; "128x64x2" hands "64x2" to ParseDecimal as the height.
    const std::size_t x = text.find_first_of("xX");
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // ParseDecimal enforces the upper bound, ZitMaxSide; zero is refused separately here.
    if (x == std::string::npos || !ParseDecimal(text.substr(0, x), ZitMaxSide, width) ||
        !ParseDecimal(text.substr(x + 1), ZitMaxSide, height) || width == 0 || height == 0)
        throw CLI::ValidationError("--size", "needs WxH, each a decimal number from 1 to 65535, not " + text);
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
}

void TakeFormat(const std::string& name, ImportOptions& options)
{
    // FindZitFormat gives null for an unknown name, and the error then lists every name it takes.
    options.format = FindZitFormat(name);
    if (options.format == nullptr)
        throw CLI::ValidationError("--format", "unknown format " + name + "; one of " + ImportFormatsText());
}

ResampleFilter TakeFilter(const std::string& option, const std::string& name)
{
    // Names match exactly, so "Box" or "MITCHELL" is unknown.
    if (name == "box")
        return ResampleFilter::Box;
    if (name == "triangle")
        return ResampleFilter::Triangle;
    if (name == "mitchell")
        return ResampleFilter::Mitchell;
    // option is passed in so that the message names whichever of --filter and --mipmap-filter was
    // given.
    throw CLI::ValidationError(option, "unknown filter " + name + "; one of box, triangle, mitchell");
}

// REF, a decimal fraction from 0 to 1.
void TakeCoverage(const std::string& text, ImportOptions& options)
{
    char* end = nullptr;
    const double reference = std::strtod(text.c_str(), &end);
    // Empty text is refused first: strtod would leave end at the start, which for an empty string
    // is also its end, so the text would read as 0. Text with trailing characters leaves end short
    // of the text's end. The range test is written as a negation so that a NaN, which fails every
    // comparison, is refused too.
    if (text.empty() || end != text.c_str() + text.size() || !(reference >= 0 && reference <= 1))
        throw CLI::ValidationError("--keep-coverage", "needs a number from 0 to 1, not " + text);
    options.keepCoverage = reference;
}

void AddFormats(CLI::App& app)
{
    app.add_subcommand("formats", "Lists the formats that import builds, one a line: the name --format takes, the\n"
                                  "format code, and what the code means.");
}

void AddImport(CLI::App& app, ImportOptions& options)
{
    CLI::App* importer = app.add_subcommand("import", importDescription);
    // The import help ends with the examples and then the exit status text.
    importer->footer(std::string(importExamples) + "\n\n" + exitStatusText);
    importer->add_option("PICTURE", options.input,
                         std::string("the picture: ") + SourceFormatsText + " (-: the standard input)");
    importer->add_option("OUT.zit", options.output, "the texture to write");
    // --format is required in single-file and -r runs alike. Its callback resolves the name while
    // parsing, so an unknown name fails as a validation error there.
    importer
        ->add_option_function<std::string>(
            "--format", [&options](const std::string& name) { TakeFormat(name, options); }, ImportFormatsText())
        ->required()
        ->type_name("NAME");
    AddFolderOptions(*importer, options.folder, "picture (.png, .tga, .bmp, .jpg, .jpeg)");
    // The handle is kept so that --mipmap-filter and --keep-coverage can require --mipmaps.
    CLI::Option* mipmaps = importer->add_flag("--mipmaps", options.mipmaps,
                                              "store the mipmap chain, each level averaged from the one before");
    // The handle is kept so that --filter can require --size.
    CLI::Option* size = importer
                            ->add_option_function<std::string>(
                                "--size", [&options](const std::string& text) { TakeSize(text, options); },
                                "scale the picture to W x H pixels (nearest sampling, or see --filter)")
                            ->type_name("WxH");
    // The value is bounded at UINT32_MAX, so it fits the header's 32-bit field.
    AddDecimalOption(*importer, "--extra", UINT32_MAX, options.extra, "the header's 32-bit extra value (default 0)");
    importer->add_flag("--dither", options.dither,
                       "spread the error of narrowing to fewer than 8 bits a channel, or of mapping to a\n"
                       "palette, over the neighbours (Floyd-Steinberg), in every level");
    importer
        ->add_option_function<std::string>(
            "--filter", [&options](const std::string& name) { options.filter = TakeFilter("--filter", name); },
            "scale for --size with a filter: box, triangle or mitchell (sharpest)")
        ->type_name("NAME")
        ->needs(size);
    importer
        ->add_option_function<std::string>(
            "--mipmap-filter",
            [&options](const std::string& name) { options.mipmapFilter = TakeFilter("--mipmap-filter", name); },
            "make each level from level 0 with a filter (box, triangle or mitchell),\n"
            "colour weighted by alpha so transparent texels lend it none")
        ->type_name("NAME")
        ->needs(mipmaps);
    // --linear has no needs clause, so the parser accepts it without --mipmaps or --size.
    importer->add_flag("--linear", options.linear,
                       "filter (--mipmaps, --filter) in linear light through the sRGB transfer; alpha\n"
                       "stays linear");
    // Every callback here captures options by reference, so options must outlive parsing; RunZit's
    // locals do.
    importer
        ->add_option_function<std::string>(
            "--keep-coverage", [&options](const std::string& text) { TakeCoverage(text, options); },
            "scale each level's alpha so the share of texels with alpha of at least REF (0 to 1)\n"
            "stays level 0's, as alpha testing sees it (ARGB1555: the share of set alpha bits)")
        ->type_name("REF")
        ->needs(mipmaps);
}

}  // namespace

int RunZit(int argc, char** argv)
{
    CLI::App app("Inspects ZIT textures, exports them as PNG pictures and builds them from PNG, TGA, BMP or JPEG\n"
                 "pictures.",
                 "zit");
    AddVersion(app);
    // Exactly one subcommand is required, so get_subcommands().front() below has an element once
    // parsing has gone on.
    app.require_subcommand(1);
    app.footer(exitStatusText);
    // Each subcommand's results land in these locals, which the registered options and callbacks
    // write into during the parse.
    std::vector<std::string> infoFiles;
    ExportOptions exportOptions;
    ImportOptions importOptions;
    AddInfo(app, infoFiles);
    AddExport(app, exportOptions);
    AddImport(app, importOptions);
    AddFormats(app);

    // RunZit reads a negative value as success that goes on to the command; any other value is
    // already the exit status.
    int status = ParseCommandLine(app, argc, argv);
    if (status < 0) {
        const CLI::App& chosen = *app.get_subcommands().front();
        const std::string command = chosen.get_name();
        // Only export and import get the files-or-folders check. info's files are required by the
        // parser, and formats takes none.
        if (command == "export")
            status = CheckFiles(chosen, exportOptions.folder, exportOptions.input, exportOptions.output);
        if (command == "import")
            status = CheckFiles(chosen, importOptions.folder, importOptions.input, importOptions.output);
    }
    if (status < 0) {
        const std::string command = app.get_subcommands().front()->get_name();
        // -r chooses the folder runner. Any command other than info, export and formats falls to
        // import, the only one left.
        status = command == "info" ? RunInfo(infoFiles)
                 : command == "export"
                     ? (exportOptions.folder.Given() ? RunExportFolder(exportOptions) : RunExport(exportOptions))
                 : command == "formats"         ? RunFormats()
                 : importOptions.folder.Given() ? RunImportFolder(importOptions)
                                                : RunImport(importOptions);
    }
    // Every path, whether parsing failed, a check failed or a command ran, ends through FinishRun
    // with the final status.
    return FinishRun(app, status);
}
