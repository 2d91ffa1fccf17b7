/*
 * Tests the KOBRAN.spi plug-in through its exports alone: the information strings, the support
 * check from memory and from an open handle, GetPictureInfo from a file and from memory,
 * GetPicture on every ZIT format, and GetPicture's refusals and stop. Each test writes a texture
 * built with ZitFile or ZitHeaderFile to a TempFile, or passes its bytes directly, then checks
 * what the export returns and what it writes back. Output structures are filled with 0xCD
 * beforehand, so any field the plug-in leaves unwritten shows up as a mismatch.
 */
#include "TestFiles.h"
#include "ZitFormatCases.h"
#include "zit/ZitFormats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const PluginLibrary& Kobran()
{
    return Plugin("KOBRAN.spi");
}

TEST(Kobran, InformationStrings)
{
    EXPECT_EQ(Kobran().Info(0), "00IN");
    EXPECT_NE(Kobran().Info(1).find("KOBRAN"), std::string::npos);
    EXPECT_NE(Kobran().Info(1).find("version " PROJECT_VERSION " "), std::string::npos) << Kobran().Info(1);
    EXPECT_EQ(Kobran().Info(2), "*.ZIT");
    EXPECT_EQ(Kobran().Info(3), "*.ZIT format(AL/Zdd/Ga/FL)");
    // The buffer starts full of 'z' so every write shows: with room for 5 the string is cut to 4
    // characters plus a terminator, and the call returns 4.
    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(Kobran().getPluginInfo(2, buffer, 5), 4);
    EXPECT_STREQ(buffer, "*.ZI");
    EXPECT_EQ(Kobran().getPluginInfo(4, buffer, 8), 0);
    // A zero-size buffer gets no write at all, so the buffer still holds the earlier "*.ZI".
    EXPECT_EQ(Kobran().getPluginInfo(1, buffer, 0), 0);
    EXPECT_STREQ(buffer, "*.ZI");
}

TEST(Kobran, IsSupportedFromMemory)
{
    // Only the first two bytes decide the answer: "ZT" in that order is accepted and the swapped
    // order is refused, while the other 14 bytes are zero.
    const std::uint8_t zit[16] = {0x5A, 0x54};
    const std::uint8_t swapped[16] = {0x54, 0x5A};
    EXPECT_EQ(Kobran().isSupported("a.zit", reinterpret_cast<std::uintptr_t>(zit)), 1);
    EXPECT_EQ(Kobran().isSupported("a.zit", reinterpret_cast<std::uintptr_t>(swapped)), 0);
}

HANDLE OpenForReading(const TempFile& file)
{
    // Share mode 0 opens the file exclusively, and no other handle to it is open during the call.
    return CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(Kobran, IsSupportedFromAHandleReadsOnFromItsPosition)
{
    struct Case {
        const char* name;
        Bytes file;
        int answer;
        // The file pointer expected after the call: the plug-in reads up to 16 bytes from where
        // the handle stands, so a 20-byte file leaves it at 16 and a 2-byte file at 2.
        DWORD position;
    };
    const Case cases[] = {
        {"texture", ZitFile(0x2084, 0, 0, 1, 1, {}, Values(4, {0})), 1, 16},
        {"other bytes", Bytes(20, 0x41), 0, 16},
        {"one byte", Bytes{0x5A}, 0, 1},
        {"magic alone", Bytes{0x5A, 0x54}, 1, 2},
        {"empty", Bytes{}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.file);
        const HANDLE handle = OpenForReading(file);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Kobran().isSupported(file.c_str(), reinterpret_cast<std::uintptr_t>(handle)), c.answer);
        // Moving by 0 from FILE_CURRENT reports the position without changing it.
        EXPECT_EQ(SetFilePointer(handle, 0, nullptr, FILE_CURRENT), c.position);
        CloseHandle(handle);
    }
    // 0xFFFF is still a handle (and not an open one here): no read, no answer.
    EXPECT_EQ(Kobran().isSupported("x", 0xFFFF), 0);
}

TEST(Kobran, GetPictureInfoReportsTheColourValueWidth)
{
    // A palettized texture reports the width of its entries, not of its indices.
    for (const ZitFormat& row : zitFormats) {
        SCOPED_TRACE(row.name);
        const int format = row.code;
        const int depth = row.colorBits;
        // 256 palette entries and flag 1 are set so palettized formats have a real palette behind
        // their indices.
        const Bytes header = ZitHeaderFile(format, 256, 1, 64, 32);
        const TempFile file(header);
        PictureInfo info;
        std::memset(&info, 0xCD, sizeof info);
        // The offset argument has no effect: the header is always the file's first bytes.
        EXPECT_EQ(Kobran().getPictureInfo(file.c_str(), 5, 0, &info), Success);
        ExpectInfo(info, 64, 32, depth);

        std::memset(&info, 0xCD, sizeof info);
        // Flag 1 passes the header bytes themselves as the source, with 16 as their length.
        EXPECT_EQ(Kobran().getPictureInfo(reinterpret_cast<const char*>(header.data()), 16, 1, &info), Success);
        ExpectInfo(info, 64, 32, depth);
    }
}

TEST(Kobran, GetPictureInfoFailsWhenThereIsNoHeaderToRead)
{
    // Ten bytes, fewer than the 16 a header needs.
    const TempFile shortFile(Bytes{0x5A, 0x54, 0x84, 0x20, 0, 0, 0, 0, 64, 0});
    const Bytes header = ZitHeaderFile(0x2084, 0, 0, 64, 32);
    struct Case {
        const char* name;
        const char* source;
        std::intptr_t length;
        unsigned flags;
    };
    const std::string missing = FreshTempPath();
    const Case cases[] = {
        {"missing file", missing.c_str(), 0, 0},
        {"file shorter than a header", shortFile.c_str(), 0, 0},
        {"15 bytes in memory", reinterpret_cast<const char*>(header.data()), 15, 2},
        {"no length in memory", reinterpret_cast<const char*>(header.data()), 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureInfo info;
        std::memset(&info, 0xCD, sizeof info);
        EXPECT_EQ(Kobran().getPictureInfo(c.source, c.length, c.flags, &info), LoadFailed);
        // A failed call still zeroes width, height and depth, overwriting the 0xCD fill.
        ExpectInfo(info, 0, 0, 0);
    }
    // Bytes in memory need not begin with "ZT" to be described.
    Bytes foreign = header;
    foreign[0] = 'Q';
    PictureInfo info{};
    EXPECT_EQ(Kobran().getPictureInfo(reinterpret_cast<const char*>(foreign.data()), 16, 1, &info), Success);
    // With first byte 'Q', format 0x2084 still reports a depth of 32.
    ExpectInfo(info, 64, 32, 32);
}

// The DIB of a 2 x 2 picture: bottom row first, blue green red, rows padded to 8 bytes.
Bytes ExpectedBitmap(const std::array<std::uint32_t, 4>& colors)
{
    // Each row holds 2 pixels of 3 bytes, 6 bytes, padded to 8; for example 0x00112233 is written
    // as 33 22 11.
    Bytes bits;
    for (int row : {1, 0}) {
        for (int x = 0; x < 2; ++x) {
            const std::uint32_t color = colors[static_cast<std::size_t>(row * 2 + x)];
            bits.insert(bits.end(), {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                                     static_cast<std::uint8_t>(color >> 16)});
        }
        bits.insert(bits.end(), {0, 0});
    }
    return bits;
}

TEST(Kobran, GetPictureDecodesEveryFormat)
{
    for (const ZitFormatCase& c : ZitFormatCases()) {
        for (const int flags : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " flags " << flags);
            const TempFile file(
                ZitFile(c.format, c.paletteCount, flags, 2, 2, c.palette, flags ? WithChain(c) : c.pixels));
            const HostBitmap bitmap = CallGetPicture(Kobran(), file.c_str(), 8);  // flag bits above 2 mean nothing
            ASSERT_EQ(bitmap.result, Success);
            // 40 bytes is the size of a BITMAPINFOHEADER.
            ASSERT_EQ(bitmap.header.size(), 40u);
            EXPECT_EQ(bitmap.Dib().Width(), 2);
            EXPECT_EQ(bitmap.pixels, ExpectedBitmap(c.colors));
        }
    }
}

TEST(Kobran, GetPictureRefusals)
{
    const ZitFormatCase c = ZitFormatCases()[0];
    const TempFile file(ZitFile(c.format, 0, 0, 2, 2, {}, c.pixels));
    // Flag values 1, 2, 4 and 7, each setting at least one of the low three bits, are refused
    // before any header or pixel block is handed back.
    for (const unsigned flags : {1u, 2u, 4u, 7u}) {
        const HostBitmap bitmap = CallGetPicture(Kobran(), file.c_str(), flags);
        EXPECT_EQ(bitmap.result, UnsupportedInput);
        EXPECT_FALSE(bitmap.headerSet || bitmap.pixelsSet);
    }
    const HostBitmap missing = CallGetPicture(Kobran(), FreshTempPath().c_str());
    EXPECT_EQ(missing.result, LoadFailed);
    EXPECT_FALSE(missing.headerSet || missing.pixelsSet);

    // Too large for a 32-bit bitmap, though its 4-bit block would fit: refused without blocks.
    const TempFile huge(ZitHeaderFile(0x8402, 16, 0, 65535, 65535));
    const HostBitmap tooLarge = CallGetPicture(Kobran(), huge.c_str());
    EXPECT_TRUE(tooLarge.result == OutOfMemory || tooLarge.result == LoadFailed) << tooLarge.result;
    EXPECT_FALSE(tooLarge.headerSet || tooLarge.pixelsSet);

    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    EXPECT_EQ(Kobran().getPreview(file.c_str(), 0, 0, &header, &pixels, nullptr, 0), NotImplemented);
}

int WINAPI StopAtOnce(int, int, std::intptr_t hostValue)
{
    // Returning nonzero asks the plug-in to stop; only host value 42 does so.
    return hostValue == 42 ? 1 : 0;
}

TEST(Kobran, GetPictureStopsWhenTheHostAsks)
{
    const ZitFormatCase c = ZitFormatCases()[5];
    const TempFile file(ZitFile(c.format, 0, 0, 2, 2, {}, c.pixels));
    const HostBitmap stopped = CallGetPicture(Kobran(), file.c_str(), 0, StopAtOnce, 42);
    EXPECT_EQ(stopped.result, Stopped);
    // A stopped decode has still handed both blocks to the host.
    EXPECT_TRUE(stopped.headerSet && stopped.pixelsSet);
    EXPECT_EQ(CallGetPicture(Kobran(), file.c_str(), 0, StopAtOnce, 41).result, Success);
}

}  // namespace
