// A 16-byte ZIT file can announce up to 65535 x 65535 pixels in any format. GetPicture must refuse
// every such picture (no 32-bit bitmap holds it) at once and without taking memory for it: the
// pixel block of a 4-bit picture still fits a signed 32-bit size (0x7FFF0000 bytes) and is
// obtained zeroed, so its pages cost nothing until the file's bytes land in them.
#include "TestFiles.h"
#include "ZitFormatCases.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// The most memory the process has held at once, in bytes.
std::int64_t PeakMemoryBytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0)
        return 0;
    return static_cast<std::int64_t>(counters.PeakWorkingSetSize);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
#endif
}

// One tiny file announcing `side` x `side` pixels: refused, nothing handed over, quickly, and
// (outside AddressSanitizer, which writes the shadow of a freed block, an eighth of its size)
// with little memory.
void ExpectQuickRefusal(int format, int paletteCount, int flags, int side)
{
    const TempFile file(ZitHeaderFile(format, paletteCount, flags, side, side), ".zit");
    const std::int64_t peakBefore = PeakMemoryBytes();
    const auto start = std::chrono::steady_clock::now();
    const HostBitmap bitmap = CallGetPicture(Plugin("KOBRAN.spi"), file.c_str());
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(bitmap.result == OutOfMemory || bitmap.result == LoadFailed) << bitmap.result;
    EXPECT_FALSE(bitmap.headerSet);
    EXPECT_FALSE(bitmap.pixelsSet);
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    // The peak is the process's: a case that raised it hides what later ones take, but none
    // can pass for one that took too much.
    if (!UnderAddressSanitizer) {
        EXPECT_LT(PeakMemoryBytes() - peakBefore, std::int64_t{64} << 20);
    }
}

}  // namespace

TEST(ZitResourceLimits, HugeAnnouncedPictureIsRefusedQuicklyWithLittleMemory)
{
    std::vector<int> formats = {0x3FFF};  // 63 pixel bits, 15 bytes per colour: the widest code
    for (const ZitFormatCase& c : ZitFormatCases())
        formats.push_back(c.format);
    // 65535 x 65535 is the most a header can announce; at 4 bits its pixel block (0x7FFF0000
    // bytes) still fits a 32-bit size. 30000 x 30000 at 4 or 8 bits gives blocks that even a
    // 32-bit process obtains, while no 32-bit bitmap holds the picture. A palette of 65535
    // entries pushes the 4-bit blocks past 32 bits; without one the pixel block is read first.
    for (int side : {65535, 30000}) {
        for (int format : formats) {
            for (int paletteCount : {0, 16, 65535}) {
                for (int flags : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << side << " x " << side << ", format 0x" << std::hex << format
                                                    << std::dec << ", palette " << paletteCount << ", flags " << flags);
                    ExpectQuickRefusal(format, paletteCount, flags, side);
                }
            }
        }
    }
}
