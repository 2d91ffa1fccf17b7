#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

const PluginLibrary& BenchPlugin(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<PluginLibrary>> plugins;
    auto& plugin = plugins[name];
    if (plugin == nullptr) {
        plugin = std::make_unique<PluginLibrary>();
        std::string error;
        if (!plugin->Open(name, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return *plugin;
}

void CountPixels(benchmark::State& state, double pixels)
{
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

std::size_t BitmapBytes(int width, int height)
{
    return ((3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3}) * static_cast<std::size_t>(height);
}

std::uint8_t* NewBitmap(int width, int height, HLOCAL& header, HLOCAL& pixels)
{
    header = LocalAlloc(LMEM_MOVEABLE, 40);
    pixels = LocalAlloc(LMEM_MOVEABLE, BitmapBytes(width, height));
    auto* info = static_cast<std::uint8_t*>(LocalLock(header));
    const auto imageBytes = static_cast<std::uint32_t>(BitmapBytes(width, height));
    std::memset(info, 0, 40);
    info[0] = 40;
    std::memcpy(info + 4, &width, 4);
    std::memcpy(info + 8, &height, 4);
    info[12] = 1;
    info[14] = 24;
    std::memcpy(info + 20, &imageBytes, 4);
    return static_cast<std::uint8_t*>(LocalLock(pixels));
}

void FreeBlocks(HLOCAL header, HLOCAL pixels)
{
    LocalFree(header);
    LocalFree(pixels);
}

void TimeBaseline(benchmark::State& state, const std::function<int(HLOCAL&, HLOCAL&)>& convert, double pixels)
{
    for (auto _ : state) {
        HLOCAL header = nullptr;
        HLOCAL bits = nullptr;
        if (convert(header, bits) != 0)
            state.SkipWithError("baseline failed");
        FreeBlocks(header, bits);
    }
    CountPixels(state, pixels);
}

void TimeGetPicture(benchmark::State& state, const std::string& module, const std::string& path, double pixels,
                    double allowedBytes)
{
    const PluginLibrary& plugin = BenchPlugin(module);
    for (auto _ : state) {
        HLOCAL header = nullptr;
        HLOCAL bits = nullptr;
        if (plugin.getPicture(path.c_str(), 0, 0, &header, &bits, nullptr, 0) != 0)
            state.SkipWithError("GetPicture failed");
        FreeBlocks(header, bits);
    }
    CountPixels(state, pixels);
    const PeakOfGetPicture peak = MeasurePeakOfGetPicture(module, path);
    if (peak.measured && peak.result == 0) {
        state.counters["peakMiB"] = peak.bytes / (1 << 20);
        state.counters["limitMiB"] = allowedBytes / (1 << 20);
    }
}
