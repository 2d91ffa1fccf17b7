/*
 * Opens plug-in modules for the benchmarks, builds the bottom-up DIB blocks the baselines fill,
 * and runs the timing loops. Each loop iteration gets a fresh BitmapBlocks scoped to that
 * iteration. TimeGetPicture runs the peak-memory measurement only after timing, and adds its
 * counters only when that call succeeded.
 */
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const PluginLibrary& BenchPlugin(const std::string& name)
{
    std::string error;
    const PluginLibrary& plugin = OpenedPlugin(name, error);
    // The error is only printed; the plugin is returned regardless.
    if (!error.empty())
        std::fprintf(stderr, "%s\n", error.c_str());
    return plugin;
}

void CountPixels(benchmark::State& state, double pixels)
{
    // Iteration-invariant rate: the value is multiplied by the iteration count and divided by the
    // time. For example, 4096 x 4096 is 16.78 Mpix per call, so at 20 ms a call this gives about
    // 839 Mpix/s.
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

std::uint8_t* NewBitmap(int width, int height, BitmapBlocks& bitmap)
{
    const auto imageBytes = static_cast<std::uint32_t>(BitmapBytes(width, height));
    std::uint8_t* header = nullptr;
    std::uint8_t* bits = nullptr;
    // Null on allocation failure; the baselines turn this into their result 4.
    if (!AllocateBitmapBlocks(imageBytes, *bitmap.HeaderOut(), *bitmap.PixelsOut(), header, bits))
        return nullptr;
    WriteBitmapHeader(header, width, height, imageBytes);
    return bits;
}

void TimeBaseline(benchmark::State& state, const std::function<int(BitmapBlocks&)>& convert, double pixels)
{
    for (auto _ : state) {
        BitmapBlocks bitmap;
        if (convert(bitmap) != 0)
            state.SkipWithError("baseline failed");
    }
    CountPixels(state, pixels);
}

void TimeGetPicture(benchmark::State& state, const std::string& module, const std::string& path, double pixels,
                    double allowedBytes)
{
    const PluginLibrary& plugin = BenchPlugin(module);
    for (auto _ : state) {
        BitmapBlocks bitmap;
        if (plugin.getPicture(path.c_str(), 0, 0, bitmap.HeaderOut(), bitmap.PixelsOut(), nullptr, 0) != 0)
            state.SkipWithError("GetPicture failed");
    }
    CountPixels(state, pixels);
    const PeakOfGetPicture peak = MeasurePeakOfGetPicture(module, path);
    if (peak.measured && peak.result == 0) {
        // Dividing by 1 << 20 converts bytes to MiB.
        state.counters["peakMiB"] = peak.bytes / (1 << 20);
        state.counters["limitMiB"] = allowedBytes / (1 << 20);
    }
}
