// Files announcing pictures far larger than they could hold are refused before the picture's
// memory is taken; pictures that cost little, and truncated files that still hold a real part
// of their picture, load. Each rule is tested on both sides of its edge, through the plug-ins' exports,
// and the cost of the largest files on each side is measured in a fresh process.
#include "PicEncoder.h"
#include "TestFiles.h"
#include "ZitFormatCases.h"
#include "host/PeakMemory.h"
#include "zit/ZitHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// A ZIT texture of `format` (with a palette of 16 entries when it has one) and `pixelBytes`
// bytes of 0xFF after the header and the palette.
Bytes TextureHolding(int format, int width, int height, std::size_t pixelBytes)
{
    const int paletteCount = (format & 0xC000) == 0x8000 ? 16 : 0;
    Bytes bytes = ZitHeaderBytes(format, paletteCount, 0, width, height);
    const ZitHeader header = ZitHeader::Parse(bytes.data());
    bytes.resize(bytes.size() + static_cast<std::size_t>(header.PaletteSize()), 0x11);
    bytes.resize(bytes.size() + pixelBytes, 0xFF);
    return bytes;
}

// A PIC picture with one run-length colour packet and `fileBytes` bytes in all, its scan lines
// long runs of one colour (65535 pixels each, cut at each row's end).
Bytes PictureOfSize(int width, int height, std::size_t fileBytes)
{
    Bytes bytes = PicHeaderFor(width, height);
    AppendPicPacket(bytes, 0, 8, PicMixed, 0xE0);
    const std::uint8_t run[] = {0x80, 0xFF, 0xFF, 0x40, 0x80, 0xC0};
    while (bytes.size() < fileBytes)
        bytes.push_back(run[(bytes.size() - 108) % sizeof run]);
    bytes.resize(fileBytes);
    return bytes;
}

struct Case {
    const char* name;
    Bytes file;
    bool loads;
};

// The rule for ZIT: level 0 may have up to 16 times the pixels the bytes after the header and
// the palette could encode, and any picture of up to 256 x 256 pixels loads.
std::vector<Case> ZitCases()
{
    return {
        {"256 x 256, header only", ZitHeaderBytes(0x2084, 0, 0, 256, 256), true},
        {"256 x 257, header only", ZitHeaderBytes(0x2084, 0, 0, 256, 257), false},
        {"4-bit 512 x 256 from 4096 pixel bytes, 2 pixels each", TextureHolding(0x8402, 512, 256, 4096), true},
        {"4-bit 512 x 256 from 4095 pixel bytes", TextureHolding(0x8402, 512, 256, 4095), false},
        {"8-bit 512 x 256 from 8192 pixel bytes", TextureHolding(0x0801, 512, 256, 8192), true},
        {"8-bit 512 x 256 from 8191 pixel bytes", TextureHolding(0x0801, 512, 256, 8191), false},
        {"8-bit 24000 x 24000 from 16 bytes", ZitHeaderBytes(0x0801, 0, 0, 24000, 24000), false},
    };
}

// A flat PIC picture of one colour, one long run a row (0x80, the 16-bit length, the colour),
// with an alpha packet of one long run a row too when `alpha`.
Bytes FlatPicture(int width, int height, bool alpha)
{
    Bytes bytes = PicHeaderFor(width, height);
    AppendPicPacket(bytes, alpha ? 1 : 0, 8, PicMixed, 0xE0);
    if (alpha)
        AppendPicPacket(bytes, 0, 8, PicMixed, 0x10);
    for (int y = 0; y < height; ++y) {
        bytes.push_back(0x80);
        AppendBe16(bytes, static_cast<std::uint32_t>(width));
        bytes.insert(bytes.end(), {0x40, 0x80, 0xC0});
        if (alpha) {
            bytes.push_back(0x80);
            AppendBe16(bytes, static_cast<std::uint32_t>(width));
            bytes.push_back(0x99);
        }
    }
    return bytes;
}

// The rule for PIC: any picture whose decoded buffer (4 bytes a pixel) and bitmap cost at most
// 64 MiB, and beyond that up to 2048 pixels for each byte after the 104-byte header.
std::vector<Case> PicCases()
{
    return {
        // 4096 x 2340 costs 2340 x (16384 + 12288) bytes, 16384 short of 64 MiB; a row more is
        // 12288 over.
        {"4096 x 2340 from 108 bytes", PictureOfSize(4096, 2340, 108), true},
        {"4096 x 2341 from 108 bytes", PictureOfSize(4096, 2341, 108), false},
        // A bitmap row of 1365 pixels is 4096 bytes, one of padding: 7022 rows cost 64 MiB less
        // 6632 bytes, 7023 cost 2924 more; counted at 7 bytes a pixel they would cost less.
        {"1365 x 7022 from 108 bytes", PictureOfSize(1365, 7022, 108), true},
        {"1365 x 7023 from 108 bytes", PictureOfSize(1365, 7023, 108), false},
        // 4096 x 2341 is 4682 x 2048 pixels.
        {"4096 x 2341 from 4682 bytes after the header", PictureOfSize(4096, 2341, 104 + 4682), true},
        {"4096 x 2341 from 4681 bytes after the header", PictureOfSize(4096, 2341, 104 + 4681), false},
        {"flat 16384 x 64 of 492 bytes", FlatPicture(16384, 64, false), true},
        {"23170 x 23170 from 108 bytes", PictureOfSize(23170, 23170, 108), false},
    };
}

void ExpectLoads(const PluginLibrary& plugin, const Case& c, bool infoReadsHeaderOnly)
{
    SCOPED_TRACE(c.name);
    const TempFile file(c.file);
    const HostBitmap bitmap = CallGetPicture(plugin, file.c_str());
    EXPECT_EQ(bitmap.result, c.loads ? Success : LoadFailed);
    EXPECT_EQ(bitmap.headerSet, c.loads);
    EXPECT_EQ(bitmap.pixelsSet, c.loads);
    PictureInfo info{};
    const int infoResult = plugin.getPictureInfo(file.c_str(), 0, 0, &info);
    // KOBRAN's GetPictureInfo reads the header alone and takes no memory for the picture.
    EXPECT_EQ(infoResult, c.loads || infoReadsHeaderOnly ? Success : LoadFailed);
    if (c.loads) {
        EXPECT_EQ(std::int32_t{info.width}, bitmap.Dib().Width());
        EXPECT_EQ(std::int32_t{info.height}, bitmap.Dib().Height());
    }
}

TEST(PictureLimit, ZitTexturesOnBothSidesOfTheEdge)
{
    for (const Case& c : ZitCases())
        ExpectLoads(Plugin("KOBRAN.spi"), c, true);
}

TEST(PictureLimit, PicPicturesOnBothSidesOfTheEdge)
{
    for (const Case& c : PicCases())
        ExpectLoads(Plugin("DESMOL.spi"), c, false);
}

TEST(PictureLimit, TruncatedTextureShowsWhatItHolds)
{
    // A tenth of the pixel data of a 512 x 256 RGB332 texture: its first 25 rows and a part
    // hold the file's colour, the rest is zero-filled, black.
    const TempFile file(TextureHolding(0x0801, 512, 256, 512 * 256 / 10));
    const HostBitmap bitmap = CallGetPicture(Plugin("KOBRAN.spi"), file.c_str());
    ASSERT_EQ(bitmap.result, Success);
    const std::size_t stride = 512 * 3;
    ASSERT_EQ(bitmap.pixels.size(), 256 * stride);
    // Rows are stored bottom-up.
    const Bytes top(bitmap.pixels.end() - static_cast<std::ptrdiff_t>(stride), bitmap.pixels.end());
    const Bytes bottom(bitmap.pixels.begin(), bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(stride));
    const Bytes colour(top.begin(), top.begin() + 3);
    EXPECT_NE(colour, Bytes(3, 0));
    for (std::size_t x = 0; x < 512; ++x)
        EXPECT_TRUE(std::equal(colour.begin(), colour.end(), top.begin() + static_cast<std::ptrdiff_t>(3 * x))) << x;
    EXPECT_EQ(bottom, Bytes(stride, 0));
}

#ifdef __linux__

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif
#else
constexpr bool UnderSanitizer = false;
#endif

TEST(PictureLimit, SmallFilesCostLittleMemoryInAFreshProcess)
{
    // A sanitizer's shadow and quarantine are not the plug-ins' memory.
    if (UnderSanitizer)
        GTEST_SKIP() << "memory is measured without sanitizers";
    struct MemoryCase {
        const char* module;
        const char* name;
        Bytes file;
        bool loads;
    };
    const MemoryCase cases[] = {
        {"KOBRAN.spi", "16-byte ZIT announcing 24000 x 24000 at 8 bits", ZitHeaderBytes(0x0801, 0, 0, 24000, 24000),
         false},
        // 4096 - 16 - 32 bytes of 4-bit pixels: 8096 pixels, 16 times that announced.
        {"KOBRAN.spi", "4 KiB ZIT at the edge", TextureHolding(0x8402, 506, 256, 4096 - 16 - 32), true},
        {"DESMOL.spi", "108-byte PIC announcing 23170 x 23170", PictureOfSize(23170, 23170, 108), false},
        // The costliest picture that loads from a few bytes, every page of its buffer and
        // bitmap written (alpha too): 292 x (131072 + 98304) bytes, 128 KiB short of 64 MiB.
        {"DESMOL.spi", "3 KiB flat PIC at the cost edge", FlatPicture(32768, 292, true), true},
        {"DESMOL.spi", "3 KiB flat PIC a row past the cost edge", FlatPicture(32768, 293, true), false},
        // The most pixels the bytes bound admits from 4 KiB (3992 bytes after the header, 2048
        // pixels each): about 57 MB, under 64 MiB whichever rule admits it.
        {"DESMOL.spi", "4 KiB PIC at the bytes bound", PictureOfSize(3992, 2048, 4096), true},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.file.size(), 4096u);
        const TempFile file(c.file);
        const PeakOfGetPicture peak = MeasurePeakOfGetPicture(c.module, file.Path());
        ASSERT_TRUE(peak.measured);
        EXPECT_EQ(peak.result, c.loads ? Success : LoadFailed);
        EXPECT_LE(peak.bytes, double{64 << 20});
    }
}

#endif

}  // namespace
