// The native tools, run as a person runs them: zit import, export and info, and spihost's PNG
// output. The tools are native only, and so are these tests.
#ifdef SPI_NATIVE_TOOLS

#include "TestFiles.h"
#include "image/ColorCodec.h"
#include "png/PngFile.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ToolRun {
    int status = -1;
    std::string output;
    std::string errors;
};

std::string ReadText(const std::string& path)
{
    const Bytes bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs a program from beside the test program (the working directory) with `arguments`.
ToolRun RunTool(const std::string& program, const std::string& arguments)
{
    const std::string outputPath = FreshTempPath(".out");
    const std::string errorPath = FreshTempPath(".err");
    const std::string command = "./" + program + " " + arguments + " >" + outputPath + " 2>" + errorPath;
    const int status = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadText(outputPath);
    run.errors = ReadText(errorPath);
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
    return run;
}

ToolRun Zit(const std::string& arguments)
{
    return RunTool("zit", arguments);
}

// A PNG in the temporary folder, removed when the object goes.
class PngFixture {
public:
    PngFixture(int width, int height, const std::vector<std::uint32_t>& colors) : path(FreshTempPath(".png"))
    {
        std::vector<std::uint8_t> rows;
        for (const std::uint32_t color : colors) {
            rows.push_back(static_cast<std::uint8_t>(color >> 16));
            rows.push_back(static_cast<std::uint8_t>(color >> 8));
            rows.push_back(static_cast<std::uint8_t>(color));
            rows.push_back(static_cast<std::uint8_t>(color >> 24));
        }
        std::string error;
        EXPECT_TRUE(WritePng(path, width, height, 4, rows.data(), error)) << error;
    }
    PngFixture(const PngFixture&) = delete;
    PngFixture& operator=(const PngFixture&) = delete;
    ~PngFixture() { std::remove(path.c_str()); }
    const std::string path;
};

std::vector<std::uint32_t> ReadPngColors(const std::string& path, int& width, int& height)
{
    RgbaPicture picture;
    std::string error;
    if (!ReadPng(path, 65535, picture, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    width = picture.width;
    height = picture.height;
    std::vector<std::uint32_t> colors;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            colors.push_back(picture.Color(x, y));
    }
    return colors;
}

// 8x6, twelve colours in a pattern, opaque, half transparent and fully transparent.
std::vector<std::uint32_t> TwelveColourPicture()
{
    static const std::uint32_t colors[12] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80808080,
                                             0x00000000, 0xC0123456, 0xFFFEDCBA, 0x40F0F0F0, 0xFF7F7F7F, 0x20FF8000};
    std::vector<std::uint32_t> picture;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x)
            picture.push_back(colors[(x + 3 * y) % 12]);
    }
    return picture;
}

TEST(ZitToolTest, ImportThenExportGivesTheColoursOfEveryFormat)
{
    const std::vector<std::uint32_t> picture = TwelveColourPicture();
    const PngFixture input(8, 6, picture);
    for (const ZitFormat& format : zitFormats) {
        for (const std::string options : {"", " --mipmaps"}) {
            SCOPED_TRACE(format.name + options);
            const std::string texture = FreshTempPath(".zit");
            const std::string exported = FreshTempPath(".png");
            const ToolRun imported = Zit("import " + input.path + " " + texture + " --format " + format.name + options);
            ASSERT_EQ(imported.status, 0) << imported.errors;
            ASSERT_EQ(Zit("export " + texture + " " + exported).status, 0);
            int width = 0;
            int height = 0;
            const std::vector<std::uint32_t> colors = ReadPngColors(exported, width, height);
            std::remove(texture.c_str());
            std::remove(exported.c_str());
            ASSERT_EQ(width, 8);
            ASSERT_EQ(height, 6);
            const bool lossless = std::string(format.name) == "argb8888" || std::string(format.name) == "pal8-argb8888";
            for (std::size_t i = 0; i < picture.size(); ++i) {
                // The codec's narrowing, its alpha as a host shows it; a layout without alpha
                // exports opaque.
                const std::uint32_t narrowed =
                    ShownColor(DecodeColorValue(EncodeColorValue(picture[i], format.colorBits, format.colorKind),
                                                format.colorBits, format.colorKind),
                               format.colorBits, format.colorKind);
                const std::uint32_t expected =
                    ColorLayoutHasAlpha(format.colorBits, format.colorKind) ? narrowed : (narrowed | 0xFF000000u);
                EXPECT_EQ(colors[i], expected) << "pixel " << i;
                if (lossless) {
                    EXPECT_EQ(colors[i], picture[i]) << "pixel " << i;
                }
            }
        }
    }
}

TEST(ZitToolTest, ImportScalesAndStoresTheExtraValue)
{
    const PngFixture input(2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    const std::string texture = FreshTempPath(".zit");
    const std::string exported = FreshTempPath(".png");
    ASSERT_EQ(Zit("import " + input.path + " " + texture + " --format argb8888 --size 4x3 --extra 3735928559").status,
              0);
    ASSERT_EQ(Zit("export " + texture + " " + exported).status, 0);
    const Bytes file = ReadAll(texture);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> colors = ReadPngColors(exported, width, height);
    std::remove(texture.c_str());
    std::remove(exported.c_str());
    ASSERT_GE(file.size(), 16u);
    EXPECT_EQ(LoadU32Le(file.data() + 12), 0xDEADBEEFu);
    // Nearest sampling: columns 0, 0, 1, 1 and rows 0, 0, 1.
    const std::vector<std::uint32_t> expected = {0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002,
                                                 0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002,
                                                 0xFF000003, 0xFF000003, 0xFF000004, 0xFF000004};
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(colors, expected);
}

TEST(ZitToolTest, ExportsMipmapLevels)
{
    // Four 2x2 blocks of one colour each average to that colour.
    std::vector<std::uint32_t> picture(16);
    for (int i = 0; i < 16; ++i)
        picture[static_cast<std::size_t>(i)] = (i % 4 < 2) == (i < 8) ? 0xFF204060 : 0x80A0C0E0;
    const PngFixture input(4, 4, picture);
    const std::string texture = FreshTempPath(".zit");
    const std::string base = FreshTempPath("");
    ASSERT_EQ(Zit("import " + input.path + " " + texture + " --format argb8888 --mipmaps").status, 0);
    ASSERT_EQ(Zit("export " + texture + " " + base + ".png --all-levels").status, 0);
    const ToolRun missing = Zit("export " + texture + " " + base + ".png --level 3");
    std::remove(texture.c_str());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("has no level 3; its stored levels are 0 to 2"), std::string::npos) << missing.errors;

    const std::vector<std::uint32_t> expected[3] = {
        picture,
        {0xFF204060, 0x80A0C0E0, 0x80A0C0E0, 0xFF204060},
        {0xBF6080A0},  // the average of both colours, rounded down
    };
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string name = base + "-" + std::to_string(level) + ".png";
        int width = 0;
        int height = 0;
        EXPECT_EQ(ReadPngColors(name, width, height), expected[level]);
        EXPECT_EQ(width, 4 >> level);
        std::remove(name.c_str());
    }
}

TEST(ZitToolTest, InfoShowsTheHeaderAndWarnsOfATruncatedFile)
{
    const PngFixture input(8, 6, TwelveColourPicture());
    const std::string texture = FreshTempPath(".zit");
    ASSERT_EQ(Zit("import " + input.path + " " + texture + " --format pal8-rgb565 --extra 7").status, 0);
    const ToolRun whole = Zit("info " + texture);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.errors, "");
    for (const char* expected : {"0x8802 8-bit palette of RGB565", "paletteCount  11 entries of RGB565, 22 bytes",
                                 "width         8", "height        6", "extra         7 (0x00000007)",
                                 "      0       8       6          38          48", "file length   86 bytes"})
        EXPECT_NE(whole.output.find(expected), std::string::npos) << expected << "\n" << whole.output;

    Bytes file = ReadAll(texture);
    file.resize(file.size() - 10);
    WriteAll(texture, file);
    const ToolRun truncated = Zit("info " + texture);
    std::remove(texture.c_str());
    EXPECT_EQ(truncated.status, 0);
    EXPECT_NE(truncated.errors.find("is 76 bytes long; its header announces 86"), std::string::npos)
        << truncated.errors;
}

struct FailureCase {
    const char* name;
    std::string arguments;
    int status;
    const char* message;  // part of what goes to stderr
};

TEST(ZitToolTest, FailuresSayWhatWentWrong)
{
    const PngFixture small(3, 1, {0xFF000000, 0xFFFFFFFF, 0xFF000000});
    const TempFile notPng(Bytes{'n', 'o', 't'}, ".png");
    const TempFile shortFile(Bytes{'Z', 'T', 1, 2}, ".zit");
    const std::string output = FreshTempPath(".zit");
    const FailureCase cases[] = {
        {"odd width at 4 bits", "import " + small.path + " " + output + " --format pal4-rgb565", 1,
         "pal4-rgb565 needs an even width"},
        {"odd width at 4 bits, dithered", "import " + small.path + " " + output + " --format pal4-rgb565 --dither", 1,
         "pal4-rgb565 needs an even width"},
        {"filter without a size", "import " + small.path + " " + output + " --format rgb565 --filter box", 2,
         "--filter requires --size"},
        {"mipmap filter without a chain",
         "import " + small.path + " " + output + " --format rgb565 --mipmap-filter box", 2,
         "--mipmap-filter requires --mipmaps"},
        {"unknown filter", "import " + small.path + " " + output + " --format rgb565 --size 2x2 --filter lanczos", 2,
         "--filter: unknown filter lanczos; one of box, triangle, mitchell"},
        {"coverage past 1", "import " + small.path + " " + output + " --format argb1555 --mipmaps --keep-coverage 1.5",
         2, "--keep-coverage: needs a number from 0 to 1, not 1.5"},
        {"coverage without alpha",
         "import " + small.path + " " + output + " --format pal8-rgb565 --mipmaps --keep-coverage 0.5", 2,
         "--keep-coverage needs a format with alpha; pal8-rgb565 has none"},
        {"linear with nothing to filter", "import " + small.path + " " + output + " --format rgb565 --linear", 2,
         "--linear needs --mipmaps or --filter"},
        {"unknown format", "import " + small.path + " " + output + " --format rgb555", 2, "unknown format rgb555"},
        {"no format", "import " + small.path + " " + output, 2, "--format is required"},
        {"size of 0", "import " + small.path + " " + output + " --format rgb565 --size 0x4", 2,
         "--size: needs WxH, each a decimal number from 1 to 65535"},
        {"hexadecimal size", "import " + small.path + " " + output + " --format rgb565 --size 0x10x4", 2,
         "--size: needs WxH"},
        {"extra too large", "import " + small.path + " " + output + " --format rgb565 --extra 4294967296", 2,
         "--extra: needs a decimal number from 0 to 4294967295"},
        {"hexadecimal extra", "import " + small.path + " " + output + " --format rgb565 --extra 0x10", 2,
         "--extra: needs a decimal number"},
        {"missing picture", "import " + output + ".png " + output + " --format rgb565", 1,
         ".png: No such file or directory"},
        {"not a picture", "import " + notPng.Path() + " " + output + " --format rgb565", 1,
         "is no picture zit import reads (PNG, TGA, BMP or JPEG)"},
        {"import to the standard output", "import " + small.path + " - --format rgb565", 2,
         "the texture is written to a file"},
        {"header cut short", "info " + shortFile.Path(), 1, "is 4 bytes long, too short for the 16-byte ZIT header"},
        {"both level options", "export " + shortFile.Path() + " x.png --level 1 --all-levels", 2,
         "--level excludes --all-levels"},
        {"unknown option", "info " + shortFile.Path() + " --bogus", 2, "--bogus"},
        {"unknown command", "convert", 2, "unknown command convert"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Zit(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// A picture of more colours than the palette holds gets a palette of its own, shared by the chain.
TEST(ZitToolTest, ImportBuildsAPaletteForTooManyColours)
{
    std::vector<std::uint32_t> seventeen;
    for (std::uint32_t i = 0; i < 36; ++i)
        seventeen.push_back(0xFF000000u | (i % 17) << 3);
    const PngFixture input(6, 6, seventeen);
    const std::string texture = FreshTempPath(".zit");
    // Exactly as many colours as the palette holds: kept as they are, with or without --dither.
    std::vector<std::uint32_t> sixteen(seventeen);
    std::replace(sixteen.begin(), sixteen.end(), 0xFF000080u, 0xFF000000u);
    const PngFixture fits(6, 6, sixteen);
    for (const std::string options : {"", " --dither"}) {
        SCOPED_TRACE("fits" + options);
        const ToolRun run = Zit("import " + fits.path + " " + texture + " --format pal4-rgb888" + options);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        ZitImage loaded;
        ASSERT_EQ(loaded.Load(texture.c_str()), 1);
        EXPECT_EQ(loaded.PaletteCount(), 16);
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ(loaded.GetPixel(i % 6, i / 6, 0), sixteen[i] & 0x00FFFFFF);
    }
    for (const std::string options : {"", " --mipmaps", " --mipmaps --dither"}) {
        SCOPED_TRACE(options);
        const ToolRun run = Zit("import " + input.path + " " + texture + " --format pal4-rgb888" + options);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find(input.path + ": more than 16 distinct colours as RGB888 entries, reduced to a "
                                               "palette of 16"),
                  std::string::npos)
            << run.errors;
        ZitImage loaded;
        ASSERT_EQ(loaded.Load(texture.c_str()), 1);
        ASSERT_EQ(loaded.PaletteCount(), 16);
        for (int level = 0; loaded.LevelStored(level); ++level) {
            int width = 0;
            int height = 0;
            loaded.Header().LevelDimensions(level, width, height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    EXPECT_LT(loaded.GetLevelPixel(level, x, y, 1), 16u);
            }
        }
        // Without dithering, each pixel is its nearest entry: 17 blues 8 apart in 16 entries.
        if (options.find("dither") == std::string::npos) {
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 6; ++x)
                    EXPECT_LE(std::abs(static_cast<int>(loaded.GetPixel(x, y, 0) & 0xFF) -
                                       static_cast<int>(seventeen[y * 6 + x] & 0xFF)),
                              4);
            }
        }
    }
    std::remove(texture.c_str());
}

// The options that ask for more than the writer's averaging and storing's narrowing, each on a
// few pixels that show the difference, beside the result without the option.
TEST(ZitToolTest, TextureOptionsOnSmallPictures)
{
    const std::uint32_t green = 0xFF28A028;  // (40, 160, 40)
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::uint32_t> picture;
        std::string options;
        int level;
        std::vector<std::uint32_t> expected;  // as zit export gives the level
    };
    const std::vector<std::uint32_t> checker = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    const std::vector<std::uint32_t> stripes = {green, 0, green, 0};
    const Case cases[] = {
        {"checker, averaged", 2, 2, checker, "--format argb8888 --mipmaps", 1, {0xFF7F7F7F}},
        {"checker, in linear light", 2, 2, checker, "--format argb8888 --mipmaps --linear", 1, {0xFFBCBCBC}},
        // zit export shows a 4-bit alpha widened to 8 bits (0x7 as 0x77).
        {"beside transparent black, averaged", 2, 2, stripes, "--format argb4444 --mipmaps", 1, {0x77105010}},
        {"beside transparent black, weighted by alpha",
         2,
         2,
         stripes,
         "--format argb4444 --mipmaps --mipmap-filter box",
         1,
         {0x8820A020}},
        {"scaled, nearest",
         4,
         1,
         {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF},
         "--format rgb888 --size 2x1",
         0,
         {0xFF000000, 0xFF000000}},
        {"scaled, filtered",
         4,
         1,
         {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF},
         "--format rgb888 --size 2x1 --filter box",
         0,
         {0xFF808080, 0xFF808080}},
        {"between 5-bit values, truncated",
         2,
         1,
         {0xFF0C0C0C, 0xFF0C0C0C},
         "--format rgb565",
         0,
         {0xFF080C08, 0xFF080C08}},
        {"between 5-bit values, dithered",
         2,
         1,
         {0xFF0C0C0C, 0xFF0C0C0C},
         "--format rgb565 --dither",
         0,
         {0xFF080C08, 0xFF100C10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngFixture input(c.width, c.height, c.picture);
        const std::string texture = FreshTempPath(".zit");
        const std::string exported = FreshTempPath(".png");
        const ToolRun run = Zit("import " + input.path + " " + texture + " " + c.options);
        ASSERT_EQ(run.status, 0) << run.errors;
        ASSERT_EQ(Zit("export " + texture + " " + exported + " --level " + std::to_string(c.level)).status, 0);
        int width = 0;
        int height = 0;
        EXPECT_EQ(ReadPngColors(exported, width, height), c.expected);
        std::remove(texture.c_str());
        std::remove(exported.c_str());
    }
}

// Foliage-like alpha in ARGB1555: specks over 30 % of the texture. Averaged, level 1 keeps a
// texel only where three of four were set; kept, its share of set bits stays level 0's.
TEST(ZitToolTest, KeepCoverageKeepsTheShareOfSetAlphaBits)
{
    std::vector<std::uint32_t> picture;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 32 * 32; ++i) {
        seed = seed * 1103515245u + 12345u;
        picture.push_back((seed >> 16) % 10 < 3 ? 0xFF3C8C32 : 0x003C8C32);
    }
    const PngFixture input(32, 32, picture);
    const auto shareOfLevel = [&](const std::string& options, int level) {
        const std::string texture = FreshTempPath(".zit");
        EXPECT_EQ(Zit("import " + input.path + " " + texture + " --format argb1555 --mipmaps" + options).status, 0);
        ZitImage loaded;
        EXPECT_EQ(loaded.Load(texture.c_str()), 1);
        std::remove(texture.c_str());
        int width = 0;
        int height = 0;
        loaded.Header().LevelDimensions(level, width, height);
        int set = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                set += loaded.GetLevelPixel(level, x, y, 0) >> 31;
        }
        return static_cast<double>(set) / (width * height);
    };
    const double share = shareOfLevel("", 0);
    EXPECT_GT(std::abs(shareOfLevel("", 1) - share), 0.15);
    EXPECT_LT(std::abs(shareOfLevel(" --keep-coverage 0.5", 1) - share), 0.08);
}

TEST(ZitToolTest, EveryCommandHasHelp)
{
    const struct {
        const char* tool;
        const char* command;
    } commands[] = {{"zit", ""},     {"zit", "info "},     {"zit", "export "},     {"zit", "import "},
                    {"spihost", ""}, {"spihost", "info "}, {"spihost", "convert "}};
    for (const auto& command : commands) {
        SCOPED_TRACE(std::string(command.tool) + " " + command.command);
        const ToolRun run = RunTool(command.tool, std::string(command.command) + "--help");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("Usage: " + std::string(command.tool) + " " + command.command), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Exit status: 0"), std::string::npos) << run.output;
    }
    for (const char* tool : {"zit", "spihost"}) {
        const ToolRun run = RunTool(tool, "--version");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, std::string(tool) + " " + PROJECT_VERSION + "\n");
    }
}

// The bundled textures, one of every format with and without a chain, are made by the tool
// itself from the picture beside them (scripts/pin-outputs); the pinned outputs of every build
// then hold what each decodes to. A texture no format makes would be pinned but never checked.
TEST(ZitToolTest, SamplesAreWhatImportMakes)
{
    const std::filesystem::path samples = std::filesystem::path(SPI_SOURCE_DIR) / "samples";
    std::vector<std::string> expected;
    for (const ZitFormat& format : zitFormats) {
        for (const std::string chain : {"", "-mipmaps"}) {
            const std::string file = "tile-" + std::string(format.name) + chain + ".zit";
            SCOPED_TRACE(file);
            expected.push_back(file);
            const std::string made = FreshTempPath(".zit");
            const std::string options = " --format " + std::string(format.name) + (chain.empty() ? "" : " --mipmaps");
            ASSERT_EQ(Zit("import " + (samples / "src/tile.png").string() + " " + made + options).status, 0);
            EXPECT_EQ(ReadAll(made), ReadAll((samples / file).string()));
            std::remove(made.c_str());
        }
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        if (entry.path().extension() == ".zit")
            found.push_back(entry.path().filename().string());
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// 3 x 2, each pixel of another colour and alpha, as the source-format fixtures hold it.
const std::vector<std::uint32_t> sourcePicture = {0xFFFF0000, 0x8000FF00, 0x000000FF,
                                                  0xFF123456, 0xC0FFFFFF, 0xFF000000};

void PushBgra(Bytes& bytes, std::uint32_t color)
{
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                               static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 24)});
}

void PushU16(Bytes& bytes, unsigned value)
{
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

void PushU32(Bytes& bytes, std::uint32_t value)
{
    PushU16(bytes, value & 0xFFFF);
    PushU16(bytes, value >> 16);
}

// A 32-bit TGA of sourcePicture: rows from the top (descriptor bit 5) or from the bottom, raw or
// run-length coded (the first two pixels of each row as a raw packet, the last as a run of one,
// and the bottom row of a bottom-up file as one packet each).
Bytes SourceTga(bool topDown, bool runLength)
{
    Bytes bytes = {0, 0, static_cast<std::uint8_t>(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PushU16(bytes, 3);
    PushU16(bytes, 2);
    bytes.push_back(32);
    bytes.push_back(static_cast<std::uint8_t>(8 | (topDown ? 0x20 : 0)));
    for (int row = 0; row < 2; ++row) {
        const int y = topDown ? row : 1 - row;
        const std::uint32_t* pixels = &sourcePicture[static_cast<std::size_t>(y) * 3];
        if (runLength) {
            bytes.push_back(1);  // a raw packet of two
            PushBgra(bytes, pixels[0]);
            PushBgra(bytes, pixels[1]);
            bytes.push_back(0x80);  // a run of one
            PushBgra(bytes, pixels[2]);
        } else {
            for (int x = 0; x < 3; ++x)
                PushBgra(bytes, pixels[x]);
        }
    }
    return bytes;
}

// A 24-bit BMP of sourcePicture's colours (opaque), rows from the bottom, each padded to 4 bytes.
Bytes SourceBmp()
{
    const std::uint32_t rowBytes = 12;
    Bytes bytes = {'B', 'M'};
    PushU32(bytes, 54 + 2 * rowBytes);
    PushU32(bytes, 0);
    PushU32(bytes, 54);
    PushU32(bytes, 40);
    PushU32(bytes, 3);
    PushU32(bytes, 2);
    PushU16(bytes, 1);
    PushU16(bytes, 24);
    for (int i = 0; i < 6; ++i)
        PushU32(bytes, i == 1 ? 2 * rowBytes : 0);
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 3; ++x) {
            PushBgra(bytes, sourcePicture[static_cast<std::size_t>(y) * 3 + x]);
            bytes.pop_back();
        }
        bytes.insert(bytes.end(), {0, 0, 0});
    }
    return bytes;
}

// Imports `input` losslessly and exports it again: the picture's colours as zit reads them.
std::vector<std::uint32_t> ImportedColors(const std::string& input, int& width, int& height)
{
    const std::string texture = FreshTempPath(".zit");
    const std::string exported = FreshTempPath(".png");
    const ToolRun imported = Zit("import " + input + " " + texture + " --format argb8888");
    EXPECT_EQ(imported.status, 0) << imported.errors;
    EXPECT_EQ(Zit("export " + texture + " " + exported).status, 0);
    std::vector<std::uint32_t> colors = ReadPngColors(exported, width, height);
    std::remove(texture.c_str());
    std::remove(exported.c_str());
    return colors;
}

TEST(ZitToolTest, ImportReadsTgaAndBmpPictures)
{
    std::vector<std::uint32_t> opaque;
    for (const std::uint32_t color : sourcePicture)
        opaque.push_back(color | 0xFF000000u);
    const struct {
        const char* name;
        Bytes file;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"TGA, rows from the top", SourceTga(true, false), sourcePicture},
        {"TGA, rows from the bottom", SourceTga(false, false), sourcePicture},
        {"TGA, run-length coded, rows from the top", SourceTga(true, true), sourcePicture},
        {"TGA, run-length coded, rows from the bottom", SourceTga(false, true), sourcePicture},
        {"BMP, 24 bits", SourceBmp(), opaque},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Named .png on purpose: the kind is told by the bytes.
        const TempFile input(c.file, ".png");
        int width = 0;
        int height = 0;
        EXPECT_EQ(ImportedColors(input.Path(), width, height), c.expected);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
    }
}

// A TGA cut short imports its missing rows as transparent black, the same on every run, not as
// whatever memory the decoder was given.
TEST(ZitToolTest, ATruncatedTgaImportsItsMissingRowsAsZeros)
{
    Bytes file = SourceTga(true, false);
    file.resize(file.size() - 4);  // the bottom row loses its last pixel, so the row is lost
    const TempFile input(file, ".tga");
    std::vector<std::uint32_t> expected(sourcePicture.begin(), sourcePicture.begin() + 3);
    expected.insert(expected.end(), 3, 0u);
    for (int run = 0; run < 2; ++run) {
        int width = 0;
        int height = 0;
        EXPECT_EQ(ImportedColors(input.Path(), width, height), expected);
    }
}

// Two JPEG decoders round their transforms and upsampling differently: a channel may differ by
// this much, where a wrong colour conversion or a lost row would differ by far more.
constexpr int JpegTolerance = 4;

// A JPEG written by Pillow is read as Debian's libjpeg (through Pillow) reads it, within the
// rounding two decoders may differ by.
TEST(ZitToolTest, ImportReadsAJpegAsLibjpegDoes)
{
    const std::string jpeg = FreshTempPath(".jpg");
    const std::string reference = FreshTempPath(".rgb");
    const std::string script = std::string(SPI_SOURCE_DIR) + "/tests/helpers/jpeg_peer.py";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + jpeg + " " + reference).c_str()), 0);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> colors = ImportedColors(jpeg, width, height);
    const Bytes expected = ReadAll(reference);
    std::remove(jpeg.c_str());
    std::remove(reference.c_str());
    ASSERT_EQ(colors.size() * 3, expected.size());
    int largest = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(colors[i] >> 24, 0xFFu);
        for (int channel = 0; channel < 3; ++channel) {
            const int ours = static_cast<int>((colors[i] >> (16 - 8 * channel)) & 0xFF);
            largest = std::max(largest, std::abs(ours - expected[i * 3 + static_cast<std::size_t>(channel)]));
        }
    }
    EXPECT_LE(largest, JpegTolerance);
}

// A JPEG Huffman table announcing more than 256 codes, after `start`: Debian's stb_image would
// build it past the room it has, so the file is refused as damaged wherever the table stands.
Bytes JpegWithOversizedTable(Bytes bytes)
{
    constexpr int codes = 300;
    constexpr int length = 2 + 17 + codes;  // big-endian, its own two bytes included
    bytes.insert(bytes.end(), {0xFF, 0xC4, length >> 8, length & 0xFF});
    bytes.push_back(0x00);  // a DC table, number 0
    for (int bits = 1; bits <= 16; ++bits)
        bytes.push_back(bits == 15 ? 255 : bits == 16 ? codes - 255 : 0);
    bytes.insert(bytes.end(), codes, 0x01);
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

TEST(ZitToolTest, AJpegHuffmanTableOfMoreThan256CodesIsRefused)
{
    const struct {
        const char* name;
        Bytes start;
    } cases[] = {
        {"before the frame", {0xFF, 0xD8}},
        // stb reads fill bytes before the start-of-image marker as well
        {"after fill bytes before the start", {0xFF, 0xFF, 0xFF, 0xD8}},
        // as in a progressive file, after entropy-coded bytes with stuffing and a restart marker
        {"between scans", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}},
        // padding after a segment, and fill bytes before the table's marker
        {"after padding and fill", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 0x41, 0x00, 0x07, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile input(JpegWithOversizedTable(c.start), ".jpg");
        const std::string texture = FreshTempPath(".zit");
        const ToolRun run = Zit("import " + input.Path() + " " + texture + " --format rgb888");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("bad DHT header"), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(texture));
    }
}

// "-" reads the picture from the standard input and writes the exported PNG to the standard
// output, into a pipe too: the same bytes as through files.
TEST(ZitToolTest, DashIsTheStandardInputAndOutput)
{
    const TempFile input(SourceTga(false, true), ".tga");
    const std::string fromFile = FreshTempPath(".zit");
    const std::string fromStream = FreshTempPath(".zit");
    const std::string exported = FreshTempPath(".png");
    ASSERT_EQ(Zit("import " + input.Path() + " " + fromFile + " --format argb4444").status, 0);
    const ToolRun streamed = Zit("import - " + fromStream + " --format argb4444 <" + input.Path());
    ASSERT_EQ(streamed.status, 0) << streamed.errors;
    EXPECT_EQ(ReadAll(fromStream), ReadAll(fromFile));
    ASSERT_EQ(Zit("export " + fromFile + " " + exported).status, 0);
    const ToolRun piped = Zit("export " + fromFile + " - | cat");
    EXPECT_EQ(piped.status, 0) << piped.errors;
    const Bytes png = ReadAll(exported);
    EXPECT_EQ(piped.output, std::string(png.begin(), png.end()));
    const ToolRun allLevels = Zit("export " + fromFile + " - --all-levels");
    EXPECT_EQ(allLevels.status, 2);
    EXPECT_NE(allLevels.errors.find("--all-levels writes a file a level"), std::string::npos) << allLevels.errors;
    const ToolRun notAPicture = Zit("import - " + fromStream + " --format argb4444 </dev/null");
    EXPECT_EQ(notAPicture.status, 1);
    EXPECT_NE(notAPicture.errors.find("the standard input is no picture zit import reads"), std::string::npos)
        << notAPicture.errors;
    for (const std::string& path : {fromFile, fromStream, exported})
        std::remove(path.c_str());
}

// A tree of pictures for the folder runs: nested folders, every source kind, a hostile file in
// the middle of the order, and a file of another kind that is left alone.
class PictureTree {
public:
    PictureTree() : root(FreshTempPath("")), source(root / "src"), output(root / "out")
    {
        const std::vector<std::uint32_t> colors = TwelveColourPicture();
        const PngFixture png(8, 6, colors);
        std::filesystem::create_directories(source / "a" / "b");
        std::filesystem::copy_file(png.path, source / "one.png");
        std::filesystem::copy_file(png.path, source / "a" / "b" / "deep.PNG");
        WriteAll((source / "a" / "left.tga").string(), SourceTga(false, true));
        WriteAll((source / "a" / "right.bmp").string(), SourceBmp());
        // Claims 65535 x 65535 pixels in a run-length TGA of a few bytes.
        WriteAll((source / "a" / "m-hostile.tga").string(),
                 Bytes{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 8, 0x7F, 1, 2, 3, 4});
        WriteAll((source / "a" / "notes.txt").string(), Bytes{'h', 'i'});
    }
    PictureTree(const PictureTree&) = delete;
    PictureTree& operator=(const PictureTree&) = delete;
    ~PictureTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The files under `folder`, as paths relative to it, sorted.
    static std::vector<std::string> Files(const std::filesystem::path& folder)
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path().lexically_relative(folder).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    const std::filesystem::path root;
    const std::filesystem::path source;
    const std::filesystem::path output;
};

const std::vector<std::string> treeTextures = {"a/b/deep.zit", "a/left.zit", "a/right.zit", "one.zit"};

// A folder run converts what it can read, keeping the tree, says what failed and why, counts
// it all, and makes each texture exactly as a single-file run does, for any number of jobs.
TEST(ZitFolderTest, ImportConvertsATreeAndGoesOnPastAHostileFile)
{
    const PictureTree tree;
    const std::string options = " --format pal8-argb4444 --mipmaps";
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const ToolRun run =
            Zit("import -r " + tree.source.string() + " -o " + tree.output.string() + options + " --force -j " + jobs);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("m-hostile.tga (too large)"), std::string::npos) << run.errors;
        EXPECT_NE(run.output.find("[5/5] "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("failed a/m-hostile.tga\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("4 converted, 0 skipped as up to date, 1 failed\n"), std::string::npos) << run.output;
        EXPECT_EQ(PictureTree::Files(tree.output), treeTextures);
        for (const std::string& texture : treeTextures) {
            SCOPED_TRACE(texture);
            std::filesystem::path picture = tree.source / texture;
            for (const char* extension : {".png", ".PNG", ".tga", ".bmp"})
                if (std::filesystem::exists(picture.replace_extension(extension)))
                    break;
            const std::string single = FreshTempPath(".zit");
            ASSERT_EQ(Zit("import " + picture.string() + " " + single + options).status, 0);
            EXPECT_EQ(ReadAll((tree.output / texture).string()), ReadAll(single));
            std::remove(single.c_str());
        }
    }
}

// A second run converts nothing and says so; --force converts again; a source changed since
// is converted again alone; export -r makes the pictures back; --quiet shows failures only.
TEST(ZitFolderTest, OutputsNewerThanTheirSourcesAreSkipped)
{
    const PictureTree tree;
    std::filesystem::remove(tree.source / "a" / "m-hostile.tga");
    const std::string command =
        "import -r " + tree.source.string() + " -o " + tree.output.string() + " --format rgb565 -j 2";
    ASSERT_EQ(Zit(command).status, 0);
    const ToolRun again = Zit(command);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("0 converted, 4 skipped as up to date, 0 failed: nothing to convert"),
              std::string::npos)
        << again.output;
    const auto later = std::filesystem::last_write_time(tree.output / "one.zit") + std::chrono::seconds(5);
    std::filesystem::last_write_time(tree.source / "one.png", later);
    EXPECT_NE(Zit(command).output.find("1 converted, 3 skipped"), std::string::npos);
    EXPECT_NE(Zit(command + " --force").output.find("4 converted, 0 skipped"), std::string::npos);
    EXPECT_EQ(Zit(command + " --quiet --force").output, "");

    const std::filesystem::path pictures = tree.root / "pictures";
    const ToolRun exported = Zit("export -r " + tree.output.string() + " -o " + pictures.string());
    EXPECT_EQ(exported.status, 0) << exported.errors;
    EXPECT_EQ(PictureTree::Files(pictures),
              (std::vector<std::string>{"a/b/deep.png", "a/left.png", "a/right.png", "one.png"}));
    const std::string single = FreshTempPath(".png");
    ASSERT_EQ(Zit("export " + (tree.output / "a/left.zit").string() + " " + single).status, 0);
    EXPECT_EQ(ReadAll((pictures / "a/left.png").string()), ReadAll(single));
    std::remove(single.c_str());
}

TEST(ZitFolderTest, CommandLinesThatMixFilesAndFoldersAreRefused)
{
    const PictureTree tree;
    const std::string folders = " -r " + tree.source.string() + " -o " + tree.output.string();
    const FailureCase cases[] = {
        {"files and folders", "import x.png y.zit --format rgb565" + folders, 2, "leave out the file names"},
        {"no output folder", "import -r " + tree.source.string() + " --format rgb565", 2,
         "--recursive requires --output-dir"},
        {"jobs without a folder", "import x.png y.zit --format rgb565 -j 2", 2, "requires --recursive"},
        {"neither files nor folders", "export", 2, "export needs a file and the file to write, or -r"},
        {"no such folder", "export -r " + tree.root.string() + "/none -o " + tree.output.string(), 1,
         "/none is not a folder"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Zit(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(tree.output));
    }
}

// On a terminal the progress is one line redrawn in place, with the files done of all, the
// current file and the time left (run under a pseudo-terminal by Python's pty module).
TEST(ZitFolderTest, ProgressOnATerminalIsABar)
{
    const PictureTree tree;
    std::filesystem::remove(tree.source / "a" / "m-hostile.tga");
    const std::string seen = FreshTempPath(".txt");
    const std::string command = "/usr/bin/python3 -c \"import pty, sys; pty.spawn(sys.argv[1:])\" ./zit import -r " +
                                tree.source.string() + " -o " + tree.output.string() + " --format rgb565 -j 1 >" + seen;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = ReadText(seen);
    std::remove(seen.c_str());
    EXPECT_NE(shown.find("\r[######......"), std::string::npos) << shown;
    EXPECT_NE(shown.find("] 4/4 0:00 left  one.png"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[1/4]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("4 converted, 0 skipped as up to date, 0 failed"), std::string::npos) << shown;
}

// Without --plugin, spihost looks only in the installed plug-in folder beside its own (ctest
// install converts through it): a build tree has none, so nothing may be converted with
// whatever .spi files happen to lie about.
TEST(SpihostTest, WithoutPluginOutsideAnInstallItSaysWhereItLooked)
{
    const std::filesystem::path folder = FreshTempPath("");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string texture = (folder / "texture.zit").string();
    std::filesystem::copy_file(std::filesystem::path(SPI_SOURCE_DIR) / "samples/tile-argb4444.zit", texture);
    const ToolRun run = RunTool("spihost", "convert " + texture);
    const bool written = std::filesystem::exists(texture + ".bmp");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("no --plugin given and no plug-ins (*.spi) in "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("/kobran-desmol"), std::string::npos) << run.errors;
    EXPECT_FALSE(written);
}

TEST(SpihostTest, ConvertWritesThePluginsPictureAsPng)
{
    const std::vector<std::uint32_t> picture = TwelveColourPicture();
    const PngFixture input(8, 6, picture);
    const std::filesystem::path folder = FreshTempPath("");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string texture = (folder / "texture.zit").string();
    ASSERT_EQ(Zit("import " + input.path + " " + texture + " --format argb4444").status, 0);
    const ToolRun run =
        RunTool("spihost", "convert --plugin ./KOBRAN.spi " + texture + " --format png -o " + folder.string());
    EXPECT_EQ(run.status, 0) << run.errors;
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> colors = ReadPngColors(texture + ".png", width, height);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(width, 8);
    ASSERT_EQ(height, 6);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // The bitmap a host receives has no alpha: the PNG is opaque.
        const std::uint32_t narrowed = DecodeColorValue(EncodeColorValue(picture[i], 16, ARGB4444), 16, ARGB4444);
        EXPECT_EQ(colors[i], narrowed | 0xFF000000u) << "pixel " << i;
    }
}

// Several textures of the samples, a file no plug-in takes in the middle: the outputs of any
// -j are those of a run of one file at a time, the bad file stops none of the others, and the
// summary counts both.
class SpihostBatch {
public:
    SpihostBatch() : folder(FreshTempPath(""))
    {
        std::filesystem::create_directory(folder);
        const std::filesystem::path samples = std::filesystem::path(SPI_SOURCE_DIR) / "samples";
        int index = 0;
        for (const char* sample :
             {"tile-argb4444.zit", "tile-argb1555-mipmaps.zit", "tile-argb1555.zit", "tile-argb4444-mipmaps.zit"}) {
            for (int copy = 0; copy < 2; ++copy) {
                // Printed, not added up: GCC 12 warns falsely of an overflow in "t" + to_string here.
                char leaf[24];
                std::snprintf(leaf, sizeof leaf, "t%d.zit", index++);
                const std::string name = (folder / leaf).string();
                std::filesystem::copy_file(samples / sample, name);
                files.push_back(name);
            }
        }
        const std::string bad = (folder / "bad.zit").string();
        std::ofstream(bad) << "not a texture";
        files.insert(files.begin() + static_cast<std::ptrdiff_t>(files.size() / 2), bad);
    }
    ~SpihostBatch() { std::filesystem::remove_all(folder); }

    // spihost convert of every file into the folder `output`, with `options`.
    ToolRun Convert(const std::string& output, const std::string& options) const
    {
        std::string arguments = "convert --plugin ./KOBRAN.spi -o " + (folder / output).string() + " " + options;
        for (const std::string& file : files)
            arguments += " " + file;
        return RunTool("spihost", arguments);
    }

    std::filesystem::path folder;
    std::vector<std::string> files;
};

TEST(SpihostTest, SeveralFilesAreConvertedAtOnceAsOneByOne)
{
    const SpihostBatch batch;
    const ToolRun one = batch.Convert("one", "-j 1");
    const ToolRun four = batch.Convert("four", "-j 4");
    for (const ToolRun* run : {&one, &four}) {
        EXPECT_EQ(run->status, 1);
        EXPECT_NE(run->errors.find("bad.zit: no plug-in supports this file"), std::string::npos) << run->errors;
        EXPECT_NE(run->output.find("8 converted, 1 failed\n"), std::string::npos) << run->output;
        // On a pipe, one line a file.
        EXPECT_NE(run->output.find("[9/9] "), std::string::npos) << run->output;
        EXPECT_NE(run->output.find(" failed " + batch.files[4] + "\n"), std::string::npos) << run->output;
    }
    for (std::size_t i = 0; i < batch.files.size(); ++i) {
        const std::string name = std::filesystem::path(batch.files[i]).filename().string() + ".bmp";
        if (i == 4) {
            EXPECT_FALSE(std::filesystem::exists(batch.folder / "four" / name));
            continue;
        }
        const Bytes written = ReadAll((batch.folder / "one" / name).string());
        EXPECT_FALSE(written.empty()) << name;
        EXPECT_EQ(ReadAll((batch.folder / "four" / name).string()), written) << name;
    }

    // --quiet leaves the plug-ins' reports and the failures, without progress or summary.
    const ToolRun quiet = batch.Convert("quiet", "--quiet");
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(quiet.errors.find("bad.zit: no plug-in supports this file"), std::string::npos) << quiet.errors;
    EXPECT_EQ(quiet.output.find("converted"), std::string::npos) << quiet.output;
    EXPECT_EQ(quiet.output.find("[1/9]"), std::string::npos) << quiet.output;
}

// A single file keeps its own output: no line a file and no summary.
TEST(SpihostTest, OneFileHasNoSummary)
{
    const SpihostBatch batch;
    const ToolRun run = RunTool("spihost", "convert --plugin ./KOBRAN.spi " + batch.files[0]);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, batch.files[0] + ": " + "*.ZIT format(AL/Zdd/Ga/FL), 64 x 64, 16 bits\n");
}

// On a terminal, the files show as a bar redrawn in place.
TEST(SpihostTest, SeveralFilesOnATerminalShowABar)
{
    const SpihostBatch batch;
    const std::string seen = FreshTempPath(".txt");
    std::string command = "/usr/bin/python3 -c \"import pty, sys; pty.spawn(sys.argv[1:])\" ./spihost convert "
                          "--plugin ./KOBRAN.spi -j 2 -o " +
                          (batch.folder / "out").string();
    for (const std::string& file : batch.files)
        command += " " + file;
    std::system((command + " >" + seen).c_str());
    const std::string shown = ReadText(seen);
    std::remove(seen.c_str());
    EXPECT_NE(shown.find("\r[########################] 9/9 0:00 left  "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[1/9]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("8 converted, 1 failed"), std::string::npos) << shown;
}

}  // namespace

#endif
