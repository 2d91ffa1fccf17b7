// spihost: a stand-in for the image viewer. It drives import plug-ins exactly as a viewer
// does and writes what they hand over as BMP files, or (in native builds) as PNG files.
#include "spi/PluginLibrary.h"

#ifdef SPIHOST_PNG
#include "tools/png/PngFile.h"
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr std::size_t SniffBytes = 2048;  // what a viewer hands IsSupported

const char* const usageText =
    "usage: spihost info PLUGIN...\n"
    "       spihost convert --plugin PLUGIN [--plugin PLUGIN]... FILE... [-o DIR] [--format bmp|png]\n"
    "\n"
    "info     prints each plug-in's four information strings.\n"
    "convert  hands each FILE to the first plug-in whose IsSupported accepts its first\n"
    "         2 KiB, prints the format, size and depth it reports, and writes the picture\n"
    "         it hands over as FILE.bmp, or FILE.png with --format png (in DIR when -o\n"
    "         is given). "
#ifdef SPIHOST_PNG
    "PNG files hold the same 24-bit colours as the bitmap.\n"
#else
    "PNG output is not available in this build.\n"
#endif
    "\n"
    "Exit status: 0 when every file converted, 1 when any failed, 2 for a bad command line.\n";

int Usage(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "spihost: %s\n", problem);
    std::fputs(usageText, problem != nullptr ? stderr : stdout);
    return problem != nullptr ? 2 : 0;
}

const char* ResultMeaning(int result)
{
    switch (result) {
    case Success: return "success";
    case Stopped: return "stopped by the progress callback";
    case UnsupportedInput: return "input kind not supported";
    case OutOfMemory: return "memory could not be allocated";
    case LoadFailed: return "the file failed to load";
    case NotImplemented: return "not implemented";
    default: return "unknown result";
    }
}

bool IsHelp(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool OpenPlugins(const std::vector<std::string>& paths, std::vector<std::unique_ptr<PluginLibrary>>& plugins)
{
    for (const std::string& path : paths) {
        auto plugin = std::make_unique<PluginLibrary>();
        std::string error;
        if (!plugin->Open(path, error)) {
            std::fprintf(stderr, "spihost: %s\n", error.c_str());
            return false;
        }
        plugins.push_back(std::move(plugin));
    }
    return true;
}

int Info(int argc, char** argv)
{
    std::vector<std::string> paths;
    for (int i = 2; i < argc; ++i) {
        if (IsHelp(argv[i]))
            return Usage(nullptr);
        paths.emplace_back(argv[i]);
    }
    if (paths.empty())
        return Usage("info needs at least one plug-in");
    std::vector<std::unique_ptr<PluginLibrary>> plugins;
    if (!OpenPlugins(paths, plugins))
        return 1;
    for (const auto& plugin : plugins) {
        std::printf("%s\n", plugin->Path().c_str());
        for (int index = 0; index < 4; ++index)
            std::printf("  %d: %s\n", index, plugin->Info(index).c_str());
    }
    return 0;
}

// The progress bar goes to stderr only when a person watches it.
int WINAPI ShowProgress(int row, int lastRow, std::intptr_t)
{
    constexpr int barWidth = 40;
    const int done = lastRow > 0 ? static_cast<int>(static_cast<long long>(row) * barWidth / lastRow) : barWidth;
    // Redrawn only when the bar grows: a tall picture reports thousands of rows.
    static int drawn = -1;
    if (row == 0)
        drawn = -1;
    if (done == drawn && row != lastRow)
        return 0;
    drawn = done;
    std::fprintf(stderr, "\r  [%-*.*s] %d/%d", barWidth, done, "########################################",
                 row + 1, lastRow + 1);
    if (row == lastRow)
        std::fputs("\r\033[K", stderr);
    return 0;
}

// Blocks handed over by a plug-in, locked, and freed by the host when done.
class HostBlock {
public:
    HostBlock() = default;
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    ~HostBlock()
    {
        if (handle != nullptr) {
            LocalUnlock(handle);
            LocalFree(handle);
        }
    }
    HLOCAL handle = nullptr;
    const std::uint8_t* Bytes() const { return static_cast<const std::uint8_t*>(LocalLock(handle)); }
};

std::uint32_t LoadLe32(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void StoreLe(std::uint8_t* at, int count, std::uint32_t value)
{
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A BITMAPFILEHEADER, then the two blocks exactly as the plug-in handed them over.
bool WriteBmp(const std::string& path, const std::uint8_t* header, const std::uint8_t* pixels,
              std::uint32_t pixelBytes, std::string& error)
{
    std::uint8_t fileHeader[14] = {'B', 'M'};
    StoreLe(fileHeader + 2, 4, 14 + 40 + pixelBytes);
    StoreLe(fileHeader + 10, 4, 14 + 40);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    bool written = std::fwrite(fileHeader, sizeof fileHeader, 1, file) == 1 && std::fwrite(header, 40, 1, file) == 1;
    if (written && pixelBytes > 0)
        written = std::fwrite(pixels, pixelBytes, 1, file) == 1;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::remove(path.c_str());
        error = "cannot write " + path;
    }
    return written;
}

PluginLibrary* FindPlugin(const std::string& file, const std::vector<std::unique_ptr<PluginLibrary>>& plugins,
                          std::string& error)
{
    std::FILE* input = std::fopen(file.c_str(), "rb");
    if (input == nullptr) {
        error = "cannot open the file";
        return nullptr;
    }
    std::vector<char> firstBytes(SniffBytes, 0);
    (void)std::fread(firstBytes.data(), 1, firstBytes.size(), input);
    std::fclose(input);
    for (const auto& plugin : plugins) {
        if (plugin->isSupported(file.c_str(), reinterpret_cast<std::uintptr_t>(firstBytes.data())) != 0)
            return plugin.get();
    }
    error = "no plug-in supports this file";
    return nullptr;
}

#ifdef SPIHOST_PNG
// The handed-over bitmap (24 bits, rows bottom-up and padded to 4 bytes, blue first) as a PNG
// of RGB rows from the top down.
bool WriteBitmapPng(const std::string& path, const std::uint8_t* header, const std::uint8_t* pixels,
                    std::uint32_t pixelBytes, std::string& error)
{
    const auto width = static_cast<std::int32_t>(LoadLe32(header + 4));
    const auto height = static_cast<std::int32_t>(LoadLe32(header + 8));
    const int bitCount = header[14] | (header[15] << 8);
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::int64_t stride = (static_cast<std::int64_t>(width) * 3 + 3) / 4 * 4;
    if (bitCount != 24 || width <= 0 || rows == 0 || stride * rows > pixelBytes) {
        error = "the plug-in handed over a bitmap that is not 24 bits or does not fit its block";
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(rows));
    for (std::int64_t y = 0; y < rows; ++y) {
        // A positive height stores the bottom row first.
        const std::uint8_t* from = pixels + (height > 0 ? rows - 1 - y : y) * stride;
        std::uint8_t* to = rgb.data() + y * width * 3;
        for (std::int32_t x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return WritePng(path, width, static_cast<int>(rows), 3, rgb.data(), error);
}
#endif

bool WritePicture(const std::string& path, bool png, const std::uint8_t* header, const std::uint8_t* pixels,
                  std::uint32_t pixelBytes, std::string& error)
{
#ifdef SPIHOST_PNG
    if (png)
        return WriteBitmapPng(path, header, pixels, pixelBytes, error);
#else
    (void)png;
#endif
    return WriteBmp(path, header, pixels, pixelBytes, error);
}

bool ConvertFile(const std::string& file, const std::vector<std::unique_ptr<PluginLibrary>>& plugins,
                 const std::string& outputDirectory, bool png)
{
    std::string error;
    PluginLibrary* plugin = FindPlugin(file, plugins, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "spihost: %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    PictureInfo info{};
    const int infoResult = plugin->getPictureInfo(file.c_str(), 0, 0, &info);
    if (infoResult != Success) {
        std::fprintf(stderr, "spihost: %s: GetPictureInfo of %s returned %d (%s)\n", file.c_str(),
                     BaseName(plugin->Path()).c_str(), infoResult, ResultMeaning(infoResult));
        return false;
    }
    std::printf("%s: %s, %d x %d, %d bits\n", file.c_str(), plugin->Info(3).c_str(), info.width, info.height,
                info.colorDepth);

    HostBlock header;
    HostBlock pixels;
    const ProgressCallback progress = isatty(fileno(stderr)) ? ShowProgress : nullptr;
    const int result = plugin->getPicture(file.c_str(), 0, 0, &header.handle, &pixels.handle, progress, 0);
    if (result != Success) {
        std::fprintf(stderr, "spihost: %s: GetPicture of %s returned %d (%s)\n", file.c_str(),
                     BaseName(plugin->Path()).c_str(), result, ResultMeaning(result));
        return false;
    }
    const std::uint8_t* headerBytes = header.Bytes();
    const std::uint32_t pixelBytes = LoadLe32(headerBytes + 20);
    const std::string output =
        (outputDirectory.empty() ? file : outputDirectory + "/" + BaseName(file)) + (png ? ".png" : ".bmp");
    if (!WritePicture(output, png, headerBytes, pixels.Bytes(), pixelBytes, error)) {
        std::fprintf(stderr, "spihost: %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

int Convert(int argc, char** argv)
{
    std::vector<std::string> pluginPaths;
    std::vector<std::string> files;
    std::string outputDirectory;
    bool png = false;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (IsHelp(argv[i]))
            return Usage(nullptr);
        if (argument == "--plugin" || argument == "-o" || argument == "--format") {
            if (i + 1 >= argc)
                return Usage((argument + " needs a value").c_str());
            const std::string value = argv[++i];
            if (argument == "-o")
                outputDirectory = value;
            else if (argument == "--plugin")
                pluginPaths.push_back(value);
            else if (value == "png")
                png = true;
            else if (value != "bmp")
                return Usage(("unknown output format " + value + "; bmp or png").c_str());
#ifndef SPIHOST_PNG
            if (png)
                return Usage("PNG output is not available in this build; use --format bmp");
#endif
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage(("unknown option " + argument).c_str());
        } else {
            files.push_back(argument);
        }
    }
    if (pluginPaths.empty() || files.empty())
        return Usage("convert needs --plugin and at least one file");
    std::error_code ignored;
    if (!outputDirectory.empty())
        std::filesystem::create_directories(outputDirectory, ignored);
    std::vector<std::unique_ptr<PluginLibrary>> plugins;
    if (!OpenPlugins(pluginPaths, plugins))
        return 1;
    int failures = 0;
    for (const std::string& file : files)
        failures += ConvertFile(file, plugins, outputDirectory, png) ? 0 : 1;
    if (failures > 0)
        std::fprintf(stderr, "spihost: %d of %d files not converted\n", failures, static_cast<int>(files.size()));
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage("no command given");
    const std::string command = argv[1];
    if (IsHelp(argv[1]))
        return Usage(nullptr);
    if (command == "info")
        return Info(argc, argv);
    if (command == "convert")
        return Convert(argc, argv);
    return Usage(("unknown command " + command).c_str());
}
