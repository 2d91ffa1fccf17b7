// The resident memory one GetPicture of a plug-in module takes at its peak, measured on Linux in
// a fresh process, so that no memory an earlier call left with the allocator hides any of it.
// The measuring program runs itself again with PeakMemoryOption; its main hands that command
// line to PrintPeakOfGetPicture before anything else. Used by the benchmarks and the tests.
#pragma once

#ifdef __linux__

#include "host/Bitmap.h"
#include "host/PluginLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// "PROGRAM --peak-memory MODULE PATH" prints GetPicture's result and the peak, then exits.
constexpr const char* PeakMemoryOption = "--peak-memory";

namespace peak_memory_detail {

// A field of /proc/self/status in bytes ("VmHWM:   1234 kB"); -1 when it cannot be read.
inline double StatusBytes(const char* field)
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
inline bool ResetPeakMemory()
{
    const int clearRefs = open("/proc/self/clear_refs", O_WRONLY);
    if (clearRefs < 0)
        return false;
    const bool reset = write(clearRefs, "5", 1) == 1;
    close(clearRefs);
    return reset;
}

}  // namespace peak_memory_detail

// The child's side: loads `module`, calls GetPicture on `path` and prints "RESULT BYTES", the
// bytes being the high-water mark of resident memory after the call less the resident size
// before it. 1 when nothing could be measured.
inline int PrintPeakOfGetPicture(const char* module, const char* path)
{
    using namespace peak_memory_detail;
    PluginLibrary plugin;
    std::string error;
    if (!plugin.Open(module, error) || !ResetPeakMemory())
        return 1;
    const double before = StatusBytes("VmRSS");
    BitmapBlocks bitmap;
    const int result = plugin.getPicture(path, 0, 0, bitmap.HeaderOut(), bitmap.PixelsOut(), nullptr, 0);
    const double peak = StatusBytes("VmHWM");
    bitmap.Release();
    if (before < 0 || peak < 0)
        return 1;
    std::printf("%d %.0f\n", result, peak - before);
    return 0;
}

struct PeakOfGetPicture {
    bool measured = false;
    int result = -100;
    double bytes = -1;
};

// The parent's side: this program run again in a fresh process, measuring one GetPicture of
// `module` on `path`.
inline PeakOfGetPicture MeasurePeakOfGetPicture(const std::string& module, const std::string& path)
{
    PeakOfGetPicture peak;
    int channel[2];
    if (pipe(channel) != 0)
        return peak;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        close(channel[0]);
        close(channel[1]);
        execl("/proc/self/exe", "peak-memory", PeakMemoryOption, module.c_str(), path.c_str(), nullptr);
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
        return peak;
    peak.measured = std::sscanf(output.c_str(), "%d %lf", &peak.result, &peak.bytes) == 2;
    return peak;
}

#endif
