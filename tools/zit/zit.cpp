// zit: inspect ZIT textures, export them to PNG, and build new ones from PNG pictures. Textures
// are read and written by the library's own ZitImage, so what this tool makes is what the
// plug-in reads.
#include "tools/png/PngFile.h"
#include "tools/zit/PictureImage.h"
#include "tools/zit/ZitTool.h"
#include "tools/zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// This bounds each side given to --size and the picture sizes ReadPng accepts.
constexpr int maxSide = 65535;  // ZIT widths and heights are 16-bit

// Exit status: 0 done, 1 a file could not be read, written or converted, 2 a bad command line.
constexpr int failed = 1;
constexpr int badUsage = 2;

// Help prints this text on stdout with status 0; a command-line problem prints it on stderr after
// the problem (see Usage).
const char* const mainUsage =
    "usage: zit info FILE...\n"
    "       zit export FILE OUT.png [--level N | --all-levels]\n"
    "       zit import IN.png OUT.zit --format NAME [--mipmaps] [--size WxH] [--extra N]\n"
    "\n"
    "Inspects ZIT textures, exports them as PNG pictures and builds them from PNG pictures.\n"
    "Run \"zit COMMAND --help\" for the details of a command.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file could not be read, written or converted,\n"
    "2 for a bad command line.\n";

const char* const infoUsage =
    "usage: zit info FILE...\n"
    "\n"
    "Prints every header field of each texture, the format's name, the palette, and the mipmap\n"
    "levels stored in the pixel block (size, offset in the file, bytes). Warns when a file's\n"
    "length differs from what its header announces.\n";

const char* const exportUsage =
    "usage: zit export FILE OUT.png [--level N | --all-levels]\n"
    "\n"
    "Writes a level of the texture (level 0, the full picture, by default) as an RGBA PNG with\n"
    "its alpha; formats without alpha export opaque, palettized ones their palette colours.\n"
    "\n"
    "  --level N      export mipmap level N\n"
    "  --all-levels   export every stored level L as OUT-L.png\n";

const char* const importUsage =
    "usage: zit import IN.png OUT.zit --format NAME [--mipmaps] [--size WxH] [--extra N]\n"
    "\n"
    "Builds a texture from a PNG picture.\n"
    "\n"
    "  --format NAME  rgb332, rgb565, argb1555, argb4444, rgb888, argb8888 (direct colour);\n"
    "                 pal8-rgb565, pal8-argb1555, pal8-argb4444, pal8-rgb888, pal8-argb8888\n"
    "                 (palette of up to 256 entries); pal4-rgb565, pal4-rgb888 (up to 16)\n"
    "  --mipmaps      store the mipmap chain, each level averaged from the one before\n"
    "  --size WxH     scale the picture to W x H pixels (nearest sampling)\n"
    "  --extra N      the header's 32-bit extra value (default 0)\n"
    "\n"
    "Colours are narrowed to the format's layout. A palettized format keeps the picture's\n"
    "colours exactly as entries; a picture with more distinct colours than the palette holds\n"
    "must be quantised first (for example with pngquant). 4-bit formats need an even width.\n";

// Reports a failed file on stderr and returns failed, so a handler can return Fail(...) as its
// exit status.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "zit: %s\n", message.c_str());
    return failed;
}

// An empty problem means help was asked for, so the usage goes to stdout and the status is 0.
// Otherwise the problem, a blank line and the usage go to stderr with status 2.
int Usage(const char* usage, const std::string& problem)
{
    if (problem.empty()) {
        std::fputs(usage, stdout);
        return 0;
    }
    std::fprintf(stderr, "zit: %s\n\n%s", problem.c_str(), usage);
    return badUsage;
}

bool IsHelp(const std::string& argument)
{
    return argument == "--help" || argument == "-h";
}

// Accepts an unsigned number up to limit, inclusive. strtoull with base 0 also reads hexadecimal
// and octal, so "0x10" gives 16 and "010" gives 8. A sign is refused up front because strtoull
// would accept "-1" and wrap it to its largest value. errno is cleared first so that an ERANGE
// left by earlier calls is not taken for this one, and *end must be the terminator, so "5x" fails.
bool ParseNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > limit)
        return false;
    value = parsed;
    return true;
}

// ---- info ----

struct ZitFile {
    // Holds the header bytes exactly as they lie at the start of the file, and the file's length
    // in bytes, or -1 when it could not be measured.
    ZitHeader header{};
    std::int64_t length = 0;
};

// Fills file from the first sizeof(ZitHeader) bytes. The magic is not checked here, so a foreign
// file passes and only WarnAboutFile flags it.
bool ReadZitHeader(const std::string& path, ZitFile& file, std::string& error)
{
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::uint8_t bytes[sizeof(ZitHeader)] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, stream);
    // The length is measured even after a short read, so the too-short message can say how long
    // the file is.
    const bool measured = std::fseek(stream, 0, SEEK_END) == 0;
    file.length = measured ? static_cast<std::int64_t>(std::ftell(stream)) : -1;
    std::fclose(stream);
    if (!measured || file.length < 0) {
        error = "cannot tell the length of " + path;
        return false;
    }
    if (got < sizeof bytes) {
        error = path + " is " + std::to_string(file.length) + " bytes long, too short for the 16-byte ZIT header";
        return false;
    }
    std::memcpy(&file.header, bytes, sizeof bytes);
    return true;
}

std::int64_t AnnouncedLength(const ZitHeader& header)
{
    // The length the header implies is 16 header bytes, then the palette, then the pixel block;
    // WarnAboutFile compares it with the real length.
    return 16 + header.PaletteSize() + header.PixelBlockSize();
}

// The warnings a texture's file deserves, on stderr.
void WarnAboutFile(const std::string& path, const ZitFile& file)
{
    // This is only a warning: callers go on listing or loading the file after it.
    if (file.header.magic != ZitMagic)
        std::fprintf(stderr, "zit: warning: %s does not begin with \"ZT\"\n", path.c_str());
    const std::int64_t announced = AnnouncedLength(file.header);
    if (file.length != announced)
        std::fprintf(stderr, "zit: warning: %s is %" PRId64 " bytes long; its header announces %" PRId64 "\n",
                     path.c_str(), file.length, announced);
}

void PrintPalette(const ZitHeader& header)
{
    const int colorBits = header.BytesPerColor() * 8;
    const char* layout = ColorLayoutName(colorBits, header.ColorKind());
    // A direct format stores no palette, so a nonzero count is shown with a note instead of a size
    // and an offset.
    if (!header.IsPalettized()) {
        std::printf("  paletteCount  %d%s\n", header.paletteCount,
                    header.paletteCount != 0 ? " (a direct format: no palette is stored)" : "");
        return;
    }
    std::printf("  paletteCount  %d entries of %s, %" PRId64 " bytes at offset 16\n", header.paletteCount,
                layout != nullptr ? layout : "an unknown layout", header.PaletteSize());
}

void PrintLevels(const ZitHeader& header)
{
    // StoredLevel gives offsets within the pixel block, so blockStart is added; the block starts
    // after the 16-byte header and the palette.
    const std::int64_t blockStart = 16 + header.PaletteSize();
    std::printf("  pixel block   %" PRId64 " bytes at offset %" PRId64 "\n", header.PixelBlockSize(), blockStart);
    std::printf("  level   width  height      offset       bytes\n");
    for (int level = 0;; ++level) {
        int width = 0;
        int height = 0;
        std::int64_t start = 0;
        std::int64_t size = 0;
        const bool stored = header.StoredLevel(level, width, height, start, size);
        // Level 0 is always printed. Later levels need the mipmap flag and both sides at least 1,
        // and the first level that fails these ends the table. A level that does not fit in the
        // pixel block is still printed, marked as not stored.
        if (level > 0 && (!header.HasMipmaps() || width < 1 || height < 1))
            break;
        std::printf("  %5d  %6d  %6d  %10" PRId64 "  %10" PRId64 "%s\n", level, width, height, blockStart + start,
                    size, stored || level == 0 ? "" : "  no room in the pixel block: not stored");
    }
}

int InfoFile(const std::string& path)
{
    ZitFile file;
    std::string error;
    if (!ReadZitHeader(path, file, error))
        return Fail(error);
    const ZitHeader& header = file.header;
    std::printf("%s\n", path.c_str());
    std::printf("  magic         0x%04X%s\n", header.magic, header.magic == ZitMagic ? " \"ZT\"" : "");
    std::printf("  format        0x%04X %s, %d bits per pixel\n", header.format, ZitFormatName(header).c_str(),
                header.PixelBits());
    PrintPalette(header);
    std::printf("  flags         0x%04X%s\n", header.flags, header.HasMipmaps() ? " mipmap chain" : "");
    std::printf("  width         %d\n", header.width);
    std::printf("  height        %d\n", header.height);
    std::printf("  extra         %" PRIu32 " (0x%08" PRIX32 ")\n", header.extra, header.extra);
    PrintLevels(header);
    std::printf("  file length   %" PRId64 " bytes\n", file.length);
    // A file with a wrong magic or a mismatched length is listed in full and still counts as a
    // success; only an unreadable header makes it fail.
    WarnAboutFile(path, file);
    return 0;
}

int Info(const std::vector<std::string>& arguments)
{
    // Options are checked across all arguments before any file is read, so --help anywhere prints
    // help. A lone "-" is not taken as an option and counts as a path.
    for (const std::string& argument : arguments) {
        if (IsHelp(argument))
            return Usage(infoUsage, "");
        if (argument.size() > 1 && argument[0] == '-')
            return Usage(infoUsage, "unknown option " + argument);
    }
    if (arguments.empty())
        return Usage(infoUsage, "info needs at least one file");
    // Every file is tried even after one fails, and any failure makes the status 1.
    int status = 0;
    for (const std::string& path : arguments) {
        if (InfoFile(path) != 0)
            status = failed;
    }
    return status;
}

// ---- export ----

std::string LevelFileName(const std::string& output, int level)
{
    const std::string suffix = ".png";
    // The name must be strictly longer than ".png": for level 2, "tex.png" and "tex" both become
    // "tex-2.png", while a bare ".png" becomes ".png-2.png".
    const bool hasSuffix = output.size() > suffix.size() &&
                           output.compare(output.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (hasSuffix ? output.substr(0, output.size() - suffix.size()) : output) + "-" + std::to_string(level) +
           suffix;
}

bool ExportLevel(const ZitImage& image, int level, const std::string& output, std::string& error)
{
    int width = image.Width();
    int height = image.Height();
    std::int64_t start = 0;
    std::int64_t size = 0;
    // Width and height start at the full size, and StoredLevel replaces them with the level's own.
    // Its result is unused because Export only passes levels below ExportableLevels.
    image.Header().StoredLevel(level, width, height, start, size);
    // Without an alpha channel the codecs give alpha 0, which would make the PNG invisible.
    const bool hasAlpha = ColorLayoutHasAlpha(image.ColorBits(), image.ColorKind());
    // The count is kept in size_t because at 65535 x 65535 the pixel count exceeds an int, and
    // four bytes are then needed for each pixel.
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
            // 8-15 and blue in 0-7. Bits 24-31 become alpha only for layouts that have it; other
            // layouts get an opaque 0xFF.
            const std::uint32_t color = image.GetLevelPixel(level, x, y, 0);
            at[0] = static_cast<std::uint8_t>(color >> 16);
            at[1] = static_cast<std::uint8_t>(color >> 8);
            at[2] = static_cast<std::uint8_t>(color);
            at[3] = hasAlpha ? static_cast<std::uint8_t>(color >> 24) : 0xFF;
        }
    }
    return WritePng(output, width, height, 4, rows.get(), error);
}

// The levels that can be exported: level 0 whenever the picture has pixels, then the chain.
int ExportableLevels(const ZitImage& image)
{
    if (image.Width() < 1 || image.Height() < 1)
        return 0;
    int count = 1;
    // Counting stops at the first level not held: with levels 1 and 2 held and 3 not, the count is
    // 3 and the valid levels are 0 to 2.
    while (image.LevelHeld(count))
        ++count;
    return count;
}

// Parses the arguments first, then reads the header, warns, loads the whole texture and checks the
// level before writing any PNG.
int Export(const std::vector<std::string>& arguments)
{
    std::vector<std::string> paths;
    int level = 0;
    bool levelGiven = false;
    bool allLevels = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (IsHelp(argument))
            return Usage(exportUsage, "");
        if (argument == "--level") {
            std::uint64_t value = 0;
            // The bounds test comes before ++i, so a trailing --level fails without reading past
            // the end. The value is capped at 64 before the int cast, and a repeated --level keeps
            // the last one.
            if (i + 1 >= arguments.size() || !ParseNumber(arguments[++i], 64, value))
                return Usage(exportUsage, "--level needs a level number");
            level = static_cast<int>(value);
            levelGiven = true;
        } else if (argument == "--all-levels") {
            allLevels = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage(exportUsage, "unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2)
        return Usage(exportUsage, "export needs a texture and an output file");
    if (levelGiven && allLevels)
        return Usage(exportUsage, "give either --level or --all-levels");
    const std::string& input = paths[0];
    const std::string& output = paths[1];

    ZitFile file;
    std::string error;
    if (!ReadZitHeader(input, file, error))
        return Fail(error);
    WarnAboutFile(input, file);
    ZitImage image;
    if (image.Load(input.c_str()) == 0)
        return Fail("cannot load " + input + ": its blocks are too large to hold");
    const int levels = ExportableLevels(image);
    if (levels == 0)
        return Fail(input + " is " + std::to_string(image.Width()) + " x " + std::to_string(image.Height()) +
                    " pixels: there is no picture to export");
    if (level >= levels)
        return Fail(input + " has no level " + std::to_string(level) + "; its stored levels are 0 to " +
                    std::to_string(levels - 1));
    const int first = allLevels ? 0 : level;
    const int last = allLevels ? levels - 1 : level;
    // Levels are written in order, and the first failure stops the run, leaving the files already
    // written in place.
    for (int l = first; l <= last; ++l) {
        const std::string name = allLevels ? LevelFileName(output, l) : output;
        if (!ExportLevel(image, l, name, error))
            return Fail(error);
    }
    return 0;
}

// ---- import ----

struct ImportOptions {
    std::string input;
    std::string output;
    const ZitFormatChoice* format = nullptr;
    bool mipmaps = false;
    int width = 0;  // 0: the picture's own size
    int height = 0;
    // extra is parsed up to UINT32_MAX, and Create receives it cast to int.
    std::uint32_t extra = 0;
};

// Splits at the first x or X, with each side from 1 to 65535, so "640x480" gives 640 and 480.
// Because the first x splits, the width cannot be written in hexadecimal but the height can:
// "64x0x20" gives 64 and 32.
bool ParseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find_first_of("xX");
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), maxSide, w) ||
        !ParseNumber(text.substr(x + 1), maxSide, h) || w == 0 || h == 0)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Returns 0 with options filled, or the status of Usage, which is also 0 after help.
int ParseImport(const std::vector<std::string>& arguments, ImportOptions& options)
{
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (IsHelp(argument))
            return Usage(importUsage, "");
        const bool takesValue = argument == "--format" || argument == "--size" || argument == "--extra";
        // The value's presence is checked before any ++i consumes it, so a trailing --format,
        // --size or --extra is reported instead of being read past the end.
        if (takesValue && i + 1 >= arguments.size())
            return Usage(importUsage, argument + " needs a value");
        if (argument == "--format") {
            options.format = FindZitFormat(arguments[++i]);
            if (options.format == nullptr)
                return Usage(importUsage, "unknown format " + arguments[i]);
        } else if (argument == "--size") {
            if (!ParseSize(arguments[++i], options.width, options.height))
                return Usage(importUsage, "--size needs WxH, each from 1 to 65535");
        } else if (argument == "--extra") {
            std::uint64_t value = 0;
            if (!ParseNumber(arguments[++i], UINT32_MAX, value))
                return Usage(importUsage, "--extra needs a number from 0 to 4294967295");
            // The cast keeps the value, since ParseNumber capped it at UINT32_MAX.
            options.extra = static_cast<std::uint32_t>(value);
        } else if (argument == "--mipmaps") {
            options.mipmaps = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage(importUsage, "unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2)
        return Usage(importUsage, "import needs a PNG picture and an output file");
    if (options.format == nullptr)
        return Usage(importUsage, "import needs --format");
    options.input = paths[0];
    options.output = paths[1];
    return 0;
}

// The picture as the source of a copy: its colours, narrowed to the entry layout and gathered
// into a palette for a palettized format.
class ImportSource {
public:
    // For a direct format each value is the picture's colour, unchanged. For a palettized format
    // each colour is encoded to the entry layout and decoded back, so colours that narrow to the
    // same entry share one index. Indices follow first appearance in row order, so pixels A, B, A
    // give 0, 1, 0 and two entries.
    bool Build(const RgbaPicture& picture, const ZitFormatChoice& format, std::string& error)
    {
        const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
        values.reset(new (std::nothrow) std::uint32_t[count]);
        if (values == nullptr) {
            error = "out of memory";
            return false;
        }
        std::map<std::uint32_t, std::uint32_t> indexOf;
        std::uint32_t* value = values.get();
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x, ++value) {
                const std::uint32_t color = picture.Color(x, y);
                if (format.paletteLimit == 0) {
                    *value = color;
                    continue;
                }
                // Entries are stored in the entry layout: colours it cannot tell apart are one.
                const std::uint32_t entry = DecodeColorValue(
                    EncodeColorValue(color, format.colorBits, format.colorKind), format.colorBits, format.colorKind);
                // size() is read before the insertion, so a new colour gets the next index, and a
                // colour already present keeps its own.
                const auto found = indexOf.try_emplace(entry, static_cast<std::uint32_t>(indexOf.size())).first;
                *value = found->second;
            }
        }
        entryCount = static_cast<int>(indexOf.size());
        // This is checked only after the whole picture is scanned, so the message gives the full
        // count. Direct formats leave indexOf empty and pass, with 0 against a limit of 0.
        if (entryCount > format.paletteLimit) {
            error = "the picture has " + std::to_string(entryCount) + " distinct colours as " +
                    ColorLayoutName(format.colorBits, format.colorKind) + " entries, but " + format.name +
                    " holds at most " + std::to_string(format.paletteLimit) +
                    "; quantise it first, for example with \"pngquant " + std::to_string(format.paletteLimit) +
                    " PICTURE.png\"";
            return false;
        }
        // Each index is below entryCount, which is at most the format's limit (256 or 16 in the
        // table), so it fits in entries.
        for (const auto& [color, index] : indexOf)
            entries[index] = color;
        width = picture.width;
        height = picture.height;
        return true;
    }

    // Hands over the values with the palette: indices into entries for a palettized format, or
    // colours with no entries for a direct one.
    PictureImage AsImage() const { return PictureImage(width, height, values.get(), entries, entryCount); }
    int EntryCount() const { return entryCount; }

private:
    std::unique_ptr<std::uint32_t[]> values;
    std::uint32_t entries[256] = {};
    int entryCount = 0;
    int width = 0;
    int height = 0;
};

int Import(const std::vector<std::string>& arguments)
{
    ImportOptions options;
    // A 0 status with no format means help was printed, and any nonzero status is passed on.
    if (const int status = ParseImport(arguments, options); status != 0 || options.format == nullptr)
        return status;
    const ZitFormatChoice& format = *options.format;
    RgbaPicture picture;
    std::string error;
    if (!ReadPng(options.input, maxSide, picture, error))
        return Fail(error);
    // ParseSize sets both sides together, so the texture takes either both sides from --size or
    // the picture's own size.
    const int width = options.width != 0 ? options.width : picture.width;
    const int height = options.height != 0 ? options.height : picture.height;
    // At 4 bits a row of odd width does not start on a byte boundary, and the plug-in would
    // read every other row from the wrong nibbles.
    if (format.indexBits == 4 && width % 2 != 0)
        return Fail(std::string(format.name) + " needs an even width; the texture would be " + std::to_string(width) +
                    " pixels wide (use --size)");
    // The source is built at the picture's own size, and CopyFrom then samples it to the texture's
    // size by the nearest pixel.
    ImportSource source;
    if (!source.Build(picture, format, error))
        return Fail(options.input + ": " + error);

    ZitImage texture;
    // With the flag set, the writer makes the chain below level 0 when saving, averaging each
    // level from the one before.
    const int flags = options.mipmaps ? ZitMipmapFlag : 0;
    // Create returns 0 when the texture cannot be held, which is reported with its size and
    // format.
    if (texture.Create(format.colorBits, format.colorKind, source.EntryCount(), format.indexBits, width, height,
                       static_cast<int>(options.extra), flags) == 0)
        return Fail("a " + std::to_string(width) + " x " + std::to_string(height) + " " + format.name +
                    " texture is too large to hold");
    const PictureImage sourceImage = source.AsImage();
    if (texture.CopyFrom(0, 0, -1, -1, sourceImage, 0, 0, -1, -1) == 0)
        return Fail("cannot copy the picture into the texture");
    if (texture.Save(options.output.c_str()) == 0)
        return Fail("cannot write " + options.output);
    return 0;
}

}  // namespace

int RunZit(int argc, char** argv)
{
    // With no command, the main usage goes to stderr with status 2.
    if (argc < 2)
        return Usage(mainUsage, "no command given");
    const std::string command = argv[1];
    // Everything after the command goes to its handler, and help is recognised here only in the
    // command's place.
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (IsHelp(command))
        return Usage(mainUsage, "");
    if (command == "info")
        return Info(arguments);
    if (command == "export")
        return Export(arguments);
    if (command == "import")
        return Import(arguments);
    return Usage(mainUsage, "unknown command " + command);
}
