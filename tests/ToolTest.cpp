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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Outcome of one tool run: status is the exit code, or -1 when the program did not exit normally,
// and output and errors hold the whole stdout and stderr text.
struct ToolRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Converts the file byte for byte; a missing file gives an empty string.
std::string ReadText(const std::string& path)
{
    const Bytes bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs a program from beside the test program (the working directory) with `arguments`.
ToolRun RunTool(const std::string& program, const std::string& arguments)
{
    // Both streams go to fresh temporary files, so each is read in full after the tool has ended
    // and then removed.
    const std::string outputPath = FreshTempPath(".out");
    const std::string errorPath = FreshTempPath(".err");
    // The command line goes through the shell, which splits the arguments at spaces; that is how
    // the tests pass several options in one string.
    const std::string command = "./" + program + " " + arguments + " >" + outputPath + " 2>" + errorPath;
    const int status = std::system(command.c_str());
    ToolRun run;
    // On POSIX std::system returns a wait status; WIFEXITED tells a normal exit from a death by
    // signal, which becomes -1 here.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadText(outputPath);
    run.errors = ReadText(errorPath);
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
    return run;
}

// Runs the zit tool that sits beside the test program.
ToolRun Zit(const std::string& arguments)
{
    return RunTool("zit", arguments);
}

// A PNG in the temporary folder, removed when the object goes.
class PngFixture {
public:
    // Colours come as 0xAARRGGBB and are written as R, G, B, A bytes, the order of a 4-channel PNG
    // row: 0x80A0C0E0 becomes A0 C0 E0 80.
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
        // A failed write is recorded as a test failure without stopping the test.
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
    // On failure an empty list comes back and width and height are left untouched, so callers
    // compare against the zeros they started with.
    if (!ReadPng(path, 65535, picture, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    width = picture.width;
    height = picture.height;
    std::vector<std::uint32_t> colors;
    // Colours are listed row by row from the top row, the same order PngFixture takes them.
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
    // Every format is imported twice, once with a mipmap chain, and each exported picture must be
    // 8x6 with the codec's own narrowing of every source colour.
    for (const ZitFormat& format : zitFormats) {
        for (const std::string options : {"", " --mipmaps"}) {
            SCOPED_TRACE(format.name + options);
            const std::string texture = FreshTempPath(".zit");
            const std::string exported = FreshTempPath(".png");
            // A failed import prints its stderr, and ASSERT stops this test at the first failing
            // format.
            const ToolRun imported = Zit("import " + input.path + " " + texture + " --format " + format.name + options);
            ASSERT_EQ(imported.status, 0) << imported.errors;
            ASSERT_EQ(Zit("export " + texture + " " + exported).status, 0);
            int width = 0;
            int height = 0;
            const std::vector<std::uint32_t> colors = ReadPngColors(exported, width, height);
            // The files are removed before the size asserts, so an ASSERT that ends the test
            // leaves nothing behind.
            std::remove(texture.c_str());
            std::remove(exported.c_str());
            ASSERT_EQ(width, 8);
            ASSERT_EQ(height, 6);
            // Only these two formats keep every source colour exactly, so only they must export
            // the original values as well.
            const bool lossless = std::string(format.name) == "argb8888" || std::string(format.name) == "pal8-argb8888";
            for (std::size_t i = 0; i < picture.size(); ++i) {
                // The codec's narrowing, its alpha as a host shows it; a layout without alpha
                // exports opaque.
                const std::uint32_t narrowed =
                    ShownColor(DecodeColorValue(EncodeColorValue(picture[i], format.colorBits, format.colorKind),
                                                format.colorBits, format.colorKind),
                               format.colorBits, format.colorKind);
                // Layouts without alpha export opaque, so the expected value forces alpha to 0xFF
                // over whatever the colour narrows to.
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
    // The blue channel numbers the pixels 1 to 4 in row order, so each scaled pixel shows which
    // source pixel it came from.
    const PngFixture input(2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    const std::string texture = FreshTempPath(".zit");
    const std::string exported = FreshTempPath(".png");
    // The picture is scaled to 4x3, and the decimal extra value is stored in the file header.
    ASSERT_EQ(Zit("import " + input.path + " " + texture + " --format argb8888 --size 4x3 --extra 3735928559").status,
              0);
    ASSERT_EQ(Zit("export " + texture + " " + exported).status, 0);
    const Bytes file = ReadAll(texture);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> colors = ReadPngColors(exported, width, height);
    std::remove(texture.c_str());
    std::remove(exported.c_str());
    // The 16-byte header has to be present before the word at offset 12 is read.
    ASSERT_GE(file.size(), 16u);
    // The decimal 3735928559 is 0xDEADBEEF, read back as a little-endian word at offset 12.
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
    // An empty suffix gives a bare base name; export is given base.png and, with --all-levels,
    // writes one file per level named base-N.png, which the loop below reads.
    const std::string base = FreshTempPath("");
    ASSERT_EQ(Zit("import " + input.path + " " + texture + " --format argb8888 --mipmaps").status, 0);
    ASSERT_EQ(Zit("export " + texture + " " + base + ".png --all-levels").status, 0);
    // A 4x4 chain stores levels 0 to 2 (4x4, 2x2, 1x1), so asking for level 3 must fail with
    // status 1 and name the stored range.
    const ToolRun missing = Zit("export " + texture + " " + base + ".png --level 3");
    std::remove(texture.c_str());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("has no level 3; its stored levels are 0 to 2"), std::string::npos) << missing.errors;

    // Level 2 averages 0xFF204060 and 0x80A0C0E0 channel by channel: alpha (0xFF + 0x80) / 2 = 383
    // / 2 = 191 = 0xBF, red (0x20 + 0xA0) / 2 = 0x60, green 0x80, blue 0xA0.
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
        // Only the width is checked for each level; it halves from 4 to 2 to 1.
        EXPECT_EQ(width, 4 >> level);
        std::remove(name.c_str());
    }
}

TEST(ZitToolTest, InfoShowsTheHeaderAndWarnsOfATruncatedFile)
{
    const PngFixture input(8, 6, TwelveColourPicture());
    const std::string texture = FreshTempPath(".zit");
    // An 8-bit palette, so the pixels take one byte each and the info output below can be traced
    // in bytes.
    ASSERT_EQ(Zit("import " + input.path + " " + texture + " --format pal8-rgb565 --extra 7").status, 0);
    const ToolRun whole = Zit("info " + texture);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.errors, "");
    // Traced: 11 RGB565 entries take 22 bytes, so level 0 starts at 16 + 22 = 38 and holds 8 x 6 =
    // 48 bytes, making 38 + 48 = 86 bytes in all.
    for (const char* expected : {"0x8802 8-bit palette of RGB565", "paletteCount  11 entries of RGB565, 22 bytes",
                                 "width         8", "height        6", "extra         7 (0x00000007)",
                                 "      0       8       6          38          48", "file length   86 bytes"})
        EXPECT_NE(whole.output.find(expected), std::string::npos) << expected << "\n" << whole.output;

    Bytes file = ReadAll(texture);
    // Cutting 10 bytes leaves 76 of the 86 the header announces; info still exits with 0 but warns
    // on stderr.
    file.resize(file.size() - 10);
    WriteAll(texture, file);
    const ToolRun truncated = Zit("info " + texture);
    std::remove(texture.c_str());
    EXPECT_EQ(truncated.status, 0);
    EXPECT_NE(truncated.errors.find("is 76 bytes long; its header announces 86"), std::string::npos)
        << truncated.errors;
}

// One bad command line with the exit status and the stderr text it must give.
struct FailureCase {
    const char* name;
    std::string arguments;
    int status;
    const char* message;  // part of what goes to stderr
};

TEST(ZitToolTest, FailuresSayWhatWentWrong)
{
    // A valid 3-pixel row: its odd width trips the 4-bit cases, and most other import cases fail
    // on their options alone.
    const PngFixture small(3, 1, {0xFF000000, 0xFFFFFFFF, 0xFF000000});
    const TempFile notPng(Bytes{'n', 'o', 't'}, ".png");
    // Four bytes, shorter than the 16-byte header that info and export read.
    const TempFile shortFile(Bytes{'Z', 'T', 1, 2}, ".zit");
    // This path must still not exist after every case: no failing run may leave an output file
    // behind.
    const std::string output = FreshTempPath(".zit");
    // In this table, status 1 marks failures found in the files or pixels and status 2 marks bad
    // command lines.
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
        {"not a PNG", "import " + notPng.Path() + " " + output + " --format rgb565", 1, "is not a readable PNG file"},
        {"header cut short", "info " + shortFile.Path(), 1, "is 4 bytes long, too short for the 16-byte ZIT header"},
        {"both level options", "export " + shortFile.Path() + " x.png --level 1 --all-levels", 2,
         "--level excludes --all-levels"},
        {"unknown option", "info " + shortFile.Path() + " --bogus", 2, "--bogus"},
        {"unknown command", "convert", 2, "unknown command convert"},
    };
    // Each case is labelled by name, so a failing case is reported with its own label.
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
    // (i % 17) << 3 gives the 17 blue levels 0, 8, ..., 128 across 36 pixels, so some repeat; 17
    // distinct colours against a 16-entry palette.
    for (std::uint32_t i = 0; i < 36; ++i)
        seventeen.push_back(0xFF000000u | (i % 17) << 3);
    const PngFixture input(6, 6, seventeen);
    const std::string texture = FreshTempPath(".zit");
    // Exactly as many colours as the palette holds: kept as they are, with or without --dither.
    std::vector<std::uint32_t> sixteen(seventeen);
    // Turning blue 0x80, the seventeenth level, into black leaves exactly 16 distinct colours.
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
        // Every stored level, base and chain alike, read with raw set to 1, must hold indices
        // below 16, because the chain shares one palette.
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
    // Its channels are 40, 160 and 40; transparent black beside it shows how averaging treats
    // colour under zero alpha.
    const std::uint32_t green = 0xFF28A028;  // (40, 160, 40)
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::uint32_t> picture;
        std::string options;
        int level;
        std::vector<std::uint32_t> expected;  // as zit export gives the level
    };
    // Black beside white: averaged as stored values 0 and 255 give 0x7F, but averaged in linear
    // light and converted back they give 0xBC.
    const std::vector<std::uint32_t> checker = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    // Transparent black beside green: the plain average halves green's channels toward black
    // (0x105010), while the alpha-weighted box filter keeps them near green (0x20A020).
    const std::vector<std::uint32_t> stripes = {green, 0, green, 0};
    // In the scaled cases, nearest sampling keeps black from each pair while the box filter
    // averages black and white to 0x80. In the rgb565 cases, 0x0C = 12 lies between the 5-bit red
    // and blue steps 8 and 16 but is exact in 6-bit green; dithering carries the error so the
    // second pixel rounds up to 16.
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
        // Only the level under test is exported and compared with the expected list.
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
        // The seed is fixed, so the picture is the same on every run, and (seed >> 16) % 10 < 3
        // selects about three pixels in ten.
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
    // Plain averaging must move level 1's share by more than 0.15 from level 0's, and
    // --keep-coverage 0.5 must bring it within 0.08.
    EXPECT_GT(std::abs(shareOfLevel("", 1) - share), 0.15);
    EXPECT_LT(std::abs(shareOfLevel(" --keep-coverage 0.5", 1) - share), 0.08);
}

TEST(ZitToolTest, EveryCommandHasHelp)
{
    // Each help text must exit with 0, show the usage line of its own command and state the exit
    // status.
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
        // --version must print only the tool name and PROJECT_VERSION, a compile definition, and a
        // newline.
        EXPECT_EQ(run.output, std::string(tool) + " " + PROJECT_VERSION + "\n");
    }
}

// The bundled textures, one of every format with and without a chain, are made by the tool
// itself from the picture beside them (scripts/pin-outputs); the pinned outputs of every build
// then hold what each decodes to. A texture no format makes would be pinned but never checked.
TEST(ZitToolTest, SamplesAreWhatImportMakes)
{
    // SPI_SOURCE_DIR points the test at the samples folder in the source tree.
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
            // Byte-for-byte equality: importing the source picture again must give exactly the
            // bundled file.
            EXPECT_EQ(ReadAll(made), ReadAll((samples / file).string()));
            std::remove(made.c_str());
        }
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        if (entry.path().extension() == ".zit")
            found.push_back(entry.path().filename().string());
    // Both lists are sorted so that a missing sample or an extra one shows up as a difference.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// Without --plugin, spihost looks only in the installed plug-in folder beside its own (ctest
// install converts through it): a build tree has none, so nothing may be converted with
// whatever .spi files happen to lie about.
TEST(SpihostTest, WithoutPluginOutsideAnInstallItSaysWhereItLooked)
{
    // A fresh, empty folder, so a file written beside the texture can only have come from this
    // run.
    const std::filesystem::path folder = FreshTempPath("");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string texture = (folder / "texture.zit").string();
    std::filesystem::copy_file(std::filesystem::path(SPI_SOURCE_DIR) / "samples/tile-argb4444.zit", texture);
    const ToolRun run = RunTool("spihost", "convert " + texture);
    // Checked before the folder is removed; a .bmp beside the texture would mean a conversion
    // happened anyway.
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
    // argb4444 narrows the colours, so the expected values below go through the same codec.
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

}  // namespace

#endif
