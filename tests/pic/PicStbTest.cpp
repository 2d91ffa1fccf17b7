// PicImage against a peer decoder, stb_image, on well-formed files of many sizes, both
// channel layouts, stored and mixed runs: every pixel must agree.
#include "PicEncoder.h"
#include "TestFiles.h"
#include "pic/PicImage.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#include <stb_image.h>

#include <memory>
#include <string>

namespace {

struct StbPixels {
    int width = 0;
    int height = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> rgba{nullptr, &stbi_image_free};
};

StbPixels StbDecode(const Bytes& file)
{
    StbPixels pixels;
    int channels = 0;
    // Always four components: stb's alpha is 0xFF where the file has none.
    pixels.rgba.reset(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &pixels.width, &pixels.height, &channels, 4));
    return pixels;
}

// The file decoded by both; reports the first pixel they disagree on.
void ExpectSameAsStb(const Bytes& file, bool alpha)
{
    const StbPixels peer = StbDecode(file);
    ASSERT_NE(peer.rgba, nullptr) << stbi_failure_reason();
    const TempFile path(file, ".pic");
    PicImage image;
    ASSERT_EQ(image.Load(path.c_str()), 1);
    ASSERT_EQ(image.Width(), peer.width);
    ASSERT_EQ(image.Height(), peer.height);
    for (int y = 0; y < peer.height; ++y) {
        for (int x = 0; x < peer.width; ++x) {
            const stbi_uc* p = peer.rgba.get() + (static_cast<std::size_t>(y) * peer.width + x) * 4;
            const std::uint32_t expected =
                static_cast<std::uint32_t>(alpha ? p[3] : 0) << 24 | p[0] << 16 | p[1] << 8 | p[2];
            ASSERT_EQ(image.GetPixel(x, y, 0), expected) << "pixel " << x << ", " << y;
        }
    }
}

// stb reads compression types 0 and 2 as this plug-in does, and needs "PICT" at 88 and an
// 8-bit channel size, which the encoder writes.
TEST(PicAgainstStb, EverySizeLayoutAndRunKind)
{
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{1, 1}, {2, 3}, {7, 5}, {128, 2}, {129, 3}, {300, 4}, {1000, 3}, {64, 64}, {1031, 517}};
    std::uint32_t seed = 100;
    for (const Size& size : sizes) {
        const PicPicture picture = PatternPicture(size.width, size.height, ++seed);
        for (const std::uint8_t colour : {PicStored, PicMixed}) {
            for (const int alpha : {-1, int{PicStored}, int{PicMixed}}) {
                SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", colour type " +
                             std::to_string(colour) + ", alpha type " + std::to_string(alpha));
                std::vector<PicPacketSpec> packets = {{0xE0, colour}};
                if (alpha >= 0)
                    packets.push_back({0x10, static_cast<std::uint8_t>(alpha)});
                ExpectSameAsStb(EncodePic(picture, packets), alpha >= 0);
            }
        }
    }
}

// stb places every channel by its mask bit too.
TEST(PicAgainstStb, FourChannelsInOnePacket)
{
    const PicPicture picture = PatternPicture(200, 6, 7);
    for (const std::uint8_t type : {PicStored, PicMixed}) {
        SCOPED_TRACE("type " + std::to_string(type));
        ExpectSameAsStb(EncodePic(picture, {{0xF0, type}}), true);
    }
}

}  // namespace
