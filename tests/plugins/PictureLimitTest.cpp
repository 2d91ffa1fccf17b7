// Files announcing pictures far larger than they could hold are refused before the picture's
// memory is taken; pictures that cost little, and truncated files that still hold a real part
// of their picture, load. Each rule is tested on both sides of its edge, through the plug-ins' exports,
// and the cost of the largest files on each side is measured in a fresh process.
#include "image/PictureLimit.h"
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
    Bytes bytes = ZitHeaderFile(format, paletteCount, 0, width, height);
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

// The rule for ZIT: a texture whose palette block, pixel block (with its chain) and bitmap cost at
// most 64 MiB always loads. Beyond that level 0 may have up to 16 times the pixels the bytes
// after the header and the palette could encode, at no fewer than 4 bits a pixel.
std::vector<Case> ZitCases()
{
    return {
        {"1024 x 1024 RGB332 from a 16-byte file, costing 4 MiB", ZitHeaderFile(0x0801, 0, 0, 1024, 1024), true},
        {"4096 x 4097 RGB332 from a 16-byte file, costing just over 64 MiB", ZitHeaderFile(0x0801, 0, 0, 4096, 4097),
         false},
        {"4096 x 4097 RGB332 from 4096 x 4097 / 16 pixel bytes", TextureHolding(0x0801, 4096, 4097, 1048832), true},
        {"4096 x 4097 RGB332 from a byte less", TextureHolding(0x0801, 4096, 4097, 1048831), false},
        {"24000 x 24000 RGB332 from 16 bytes", ZitHeaderFile(0x0801, 0, 0, 24000, 24000), false},
    };
}

// The edges of both rules where crossing them through the export would cost hundreds of
// megabytes: the header's own answer, which Load asks before it takes any memory.
TEST(PictureLimit, ZitHeadersOnBothSidesOfEachEdge)
{
    struct HeaderCase {
        const char* name;
        int format;
        int paletteCount;
        int flags;
        int width;
        int height;
        std::int64_t fileBytes;  // -1: a size that cannot be told
        bool loads;
    };
    const std::int64_t mib = 1 << 20;
    const HeaderCase cases[] = {
        // 4096 x 4096 bytes of pixels and 4096 rows of 12288 bitmap bytes: 64 MiB.
        {"RGB332 costing 64 MiB, header only", 0x0801, 0, 0, 4096, 4096, 16, true},
        {"RGB332 costing 64 MiB, of a size that cannot be told", 0x0801, 0, 0, 4096, 4096, -1, true},
        {"RGB332 a row taller, header only", 0x0801, 0, 0, 4096, 4097, 16, false},
        {"RGB332 a row taller, of a size that cannot be told", 0x0801, 0, 0, 4096, 4097, -1, false},
        {"RGB332 costing 64 MiB with its chain on top", 0x0801, 0, ZitMipmapFlag, 4096, 4096, 16, false},
        {"8-bit palette of one entry on top of 64 MiB", 0x8802, 1, 0, 4096, 4096, 16, false},
        // 4095 pixels give 12285 bitmap bytes a row, padded to 12288: 4097 rows cost just over.
        {"RGB332 4095 wide, its bitmap rows padded", 0x0801, 0, 0, 4095, 4096, 16, true},
        {"RGB332 4095 wide a row taller", 0x0801, 0, 0, 4095, 4097, 16, false},
        // Beyond the cost: 16 pixels for each pixel's worth of bytes.
        {"8192 x 8192 RGB332 from 4 MiB of pixels", 0x0801, 0, 0, 8192, 8192, 16 + 4 * mib, true},
        {"8192 x 8192 RGB332 from a byte less", 0x0801, 0, 0, 8192, 8192, 16 + 4 * mib - 1, false},
        {"8192 x 8192 4-bit from 2 MiB after 16 entries", 0x8402, 16, 0, 8192, 8192, 16 + 32 + 2 * mib, true},
        {"8192 x 8192 4-bit from a byte less", 0x8402, 16, 0, 8192, 8192, 16 + 32 + 2 * mib - 1, false},
        {"8192 x 8192 4-bit with its palette cut", 0x8402, 16, 0, 8192, 8192, 16 + 2 * mib, false},
        // Pixel bits 1 has no codec: weighed at 4 bits, 512 KiB no longer stands for 64 Mi pixels.
        {"8192 x 8192 of 1 bit from 2 MiB", 0x0101, 0, 0, 8192, 8192, 16 + 2 * mib, true},
        {"8192 x 8192 of 1 bit from a byte less", 0x0101, 0, 0, 8192, 8192, 16 + 2 * mib - 1, false},
        {"8192 x 8192 of 1 bit from 512 KiB", 0x0101, 0, 0, 8192, 8192, 16 + mib / 2, false},
        {"8192 x 8192 of 0 bits from 2 MiB", 0x0001, 0, 0, 8192, 8192, 16 + 2 * mib, true},
        {"8192 x 8192 of 0 bits from a byte less", 0x0001, 0, 0, 8192, 8192, 16 + 2 * mib - 1, false},
        {"a tenth of 8192 x 8192 ARGB8888", 0x2084, 0, 0, 8192, 8192, 16 + 8192 * 8192 * 4 / 10, true},
        {"a tenth of 8192 x 8192 4-bit", 0x8402, 16, 0, 8192, 8192, 16 + 32 + 8192 * 8192 / 2 / 10, true},
        {"a tenth of 8192 x 8192 ARGB8888 with its chain", 0x2084, 0, ZitMipmapFlag, 8192, 8192,
         16 + 8192 * 8192 * 4 / 10, true},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZitHeader header{};
        header.Init(c.format, c.paletteCount, c.flags, c.width, c.height, 0);
        EXPECT_EQ(header.FileCanHoldPicture(c.fileBytes), c.loads);
    }
}

// Every file of up to 4 KiB, whatever its header announces, either is refused or costs at most
// 64 MiB: the bytes bound allows such a file far less than the cost rule does.
TEST(PictureLimit, ZitFilesOfFourKibCostAtMostTheLimit)
{
    for (const int format : {0x0001, 0x0101, 0x0401, 0x0801, 0x1002, 0x2084, 0x3F0F, 0x8402, 0x8802, 0x9002}) {
        for (const int flags : {0, 1}) {
            for (const int width : {1, 3, 256, 4096, 16383, 65535}) {
                SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " " << flags << " " << width);
                ZitHeader header{};
                // The tallest picture of this width the file may announce.
                header.Init(format, (format & 0xC000) == 0x8000 ? 16 : 0, flags, width, 0, 0);
                int low = 0;
                int high = 65535;
                while (low < high) {
                    const int middle = (low + high + 1) / 2;
                    header.height = static_cast<std::uint16_t>(middle);
                    if (header.FileCanHoldPicture(4096))
                        low = middle;
                    else
                        high = middle - 1;
                }
                header.height = static_cast<std::uint16_t>(low);
                EXPECT_LE(header.DecodingCost(), AlwaysLoadedCost) << low;
            }
        }
    }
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
        {"KOBRAN.spi", "16-byte ZIT announcing 24000 x 24000 at 8 bits", ZitHeaderFile(0x0801, 0, 0, 24000, 24000),
         false},
        // 16 MiB of pixels (untouched past the file's 4080) and a 48 MiB bitmap: 64 MiB.
        {"KOBRAN.spi", "4 KiB ZIT at the edge of the cost", TextureHolding(0x0801, 4096, 4096, 4096 - 16), true},
        {"KOBRAN.spi", "4 KiB ZIT a row past it", TextureHolding(0x0801, 4096, 4097, 4096 - 16), false},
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
