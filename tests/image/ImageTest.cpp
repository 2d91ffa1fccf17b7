/*
 * Checks TestImage's file calls against one stream that the whole process shares: opening to read
 * or write, sizing, block reads and writes, and closing. It then checks zeroed block allocation. A
 * second image reads on from where the first stopped, and each open replaces the stream before it.
 */
#include "TestFiles.h"
#include "TestImage.h"

#include <gtest/gtest.h>

namespace {

// Byte i holds i modulo 256, so a byte's value tells its offset: offset 990 holds 222.
Bytes Counting(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

TEST(SharedStream, OpenReadOfAMissingFileLeavesNoStream)
{
    TestImage image(1, 1);
    // A missing file leaves no stream: its size is -1, and closing still returns 1, even twice.
    EXPECT_EQ(image.OpenRead(FreshTempPath().c_str()), 0);
    EXPECT_EQ(image.FileSize(), -1);
    EXPECT_EQ(image.CloseFile(), 1);
    EXPECT_EQ(image.CloseFile(), 1);
}

TEST(SharedStream, FileSizeRewindsAndReadBlockReportsShortReads)
{
    const TempFile file(Counting(1000));
    TestImage image(1, 1);
    ASSERT_EQ(image.OpenRead(file.c_str()), 1);
    std::uint8_t buffer[16] = {};
    ASSERT_EQ(image.ReadBlock(buffer, 8), 1);
    // Sizing rewinds, so the next read starts again at byte 0.
    EXPECT_EQ(image.FileSize(), 1000);
    ASSERT_EQ(image.ReadBlock(buffer, 4), 1);
    EXPECT_EQ((std::vector<int>{buffer[0], buffer[1], buffer[2], buffer[3]}), (std::vector<int>{0, 1, 2, 3}));

    // Another image sees the same stream: it is shared by the whole process.
    TestImage other(1, 1);
    std::uint8_t scratch[1000] = {};
    // Reads on from offset 4 to 990, leaving 10 bytes.
    ASSERT_EQ(other.ReadBlock(scratch, 986), 1);
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // A short read returns 0, yet it copies the 10 bytes there and leaves the rest of the buffer
    // as it was filled.
    EXPECT_EQ(image.ReadBlock(buffer, 16), 0);
    EXPECT_EQ(buffer[0], static_cast<std::uint8_t>(990));
    EXPECT_EQ(buffer[9], static_cast<std::uint8_t>(999));
    EXPECT_EQ(buffer[10], 0xEE);
    EXPECT_EQ(image.ReadBlock(buffer, 0), 0);
    EXPECT_EQ(image.CloseFile(), 1);
}

TEST(SharedStream, OpenWriteEmptiesAtOnceAndWritesWhole)
{
    const TempFile file(Counting(50));
    TestImage image(1, 1);
    // Opening to write empties the 50-byte file before any write, and a zero-length write returns
    // 0.
    ASSERT_EQ(image.OpenWrite(file.c_str()), 1);
    EXPECT_EQ(image.WriteBlock("abc", 0), 0);
    image.CloseFile();
    EXPECT_TRUE(ReadAll(file.Path()).empty());

    ASSERT_EQ(image.OpenWrite(file.c_str()), 1);
    EXPECT_EQ(image.WriteBlock("abc", 3), 1);
    image.CloseFile();
    EXPECT_EQ(ReadAll(file.Path()), (Bytes{'a', 'b', 'c'}));
}

TEST(SharedStream, ReopeningReplacesTheEarlierStream)
{
    const TempFile first(Counting(10));
    const TempFile second(Bytes{9, 8, 7});
    TestImage image(1, 1);
    ASSERT_EQ(image.OpenRead(first.c_str()), 1);
    ASSERT_EQ(image.OpenRead(second.c_str()), 1);
    EXPECT_EQ(image.FileSize(), 3);
    image.CloseFile();
}

TEST(Blocks, AllocBlockGivesZeroedBlocksAndRefusesNegativeSizes)
{
    TestImage image(1, 1);
    // Size 0 still gives a block that must be freed; FreeBlock also accepts null.
    EXPECT_EQ(image.AllocBlock(-1), nullptr);
    void* empty = image.AllocBlock(0);
    EXPECT_NE(empty, nullptr);
    auto* block = static_cast<std::uint8_t*>(image.AllocBlock(64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 64, 0), 64);
    image.FreeBlock(block);
    image.FreeBlock(empty);
    image.FreeBlock(nullptr);
}

}  // namespace
