#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const double peak = PeakBytesOfGetPicture(module, path);
    if (peak >= 0) {
        state.counters["peakMiB"] = peak / (1 << 20);
        state.counters["limitMiB"] = allowedBytes / (1 << 20);
    }
}

namespace {

// A field of /proc/self/status in bytes ("VmHWM:   1234 kB"); -1 when it cannot be read.
double StatusBytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    double bytes = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            bytes = std::strtod(line + length + 1, nullptr) * 1024;
    }
    std::fclose(status);
    return bytes;
}

// 5 sets the high-water mark of resident memory back to the current resident size.
bool ResetPeakMemory()
{
    const int clearRefs = open("/proc/self/clear_refs", O_WRONLY);
    if (clearRefs < 0)
        return false;
    const bool reset = write(clearRefs, "5", 1) == 1;
    close(clearRefs);
    return reset;
}

}  // namespace

int PrintPeakBytesOfGetPicture(const char* module, const char* path)
{
    const PluginLibrary& plugin = BenchPlugin(module);
    if (plugin.getPicture == nullptr || !ResetPeakMemory())
        return 1;
    const double before = StatusBytes("VmRSS");
    HLOCAL header = nullptr;
    HLOCAL bits = nullptr;
    const int result = plugin.getPicture(path, 0, 0, &header, &bits, nullptr, 0);
    const double peak = StatusBytes("VmHWM");
    FreeBlocks(header, bits);
    if (result != 0 || before < 0 || peak < 0)
        return 1;
    std::printf("%.0f\n", peak - before);
    return 0;
}

double PeakBytesOfGetPicture(const std::string& module, const std::string& path)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        close(channel[0]);
        close(channel[1]);
        execl("/proc/self/exe", "spibench", PeakMemoryOption, module.c_str(), path.c_str(), nullptr);
        _exit(127);
    }
    close(channel[1]);
    std::string output;
    char buffer[64];
    for (ssize_t got; child > 0 && (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::strtod(output.c_str(), nullptr);
}
