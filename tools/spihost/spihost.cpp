// spihost: a stand-in for the image viewer. It drives import plug-ins exactly as a viewer
// does and writes what they hand over as BMP files, or (in native builds) as PNG files.
#include "host/Bitmap.h"
#include "host/PluginLibrary.h"
#include "platform/FileReplacement.h"
#include "platform/StandardStreams.h"
#include "tools/common/BatchRun.h"
#include "tools/common/CommandLine.h"

#ifdef SPIHOST_PNG
#include "host/BitmapPng.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t SniffBytes = 2048;  // what a viewer hands IsSupported

const char* const convertDescription =
    "Hands each FILE to the first plug-in whose IsSupported accepts its first 2 KiB, prints the\n"
    "format, size and depth it reports, and writes the picture it hands over as FILE.bmp, or\n"
    "FILE.png with --format png (in DIR when -o is given). "
#ifdef SPIHOST_PNG
    "PNG files hold the same 24-bit colours as the bitmap.\n"
#else
    "PNG output is not available in this build.\n"
#endif
    "Each output is written whole or not at all: a failed write leaves the previous file as it was.\n"
    "A picture of no pixels is not written (neither format can show it).\n"
    "Refused before anything is written (exit status 2): an output that is one of the FILEs,\n"
    "also through a link, and two FILEs that would write the same output. Folders, FIFOs and\n"
    "devices are not files to convert: each is reported and skipped.\n"
    "Several FILEs are converted -j at once, each output as a run of one file makes it; one\n"
    "failure does not stop the others. Their progress shows as a bar on a terminal and as one\n"
    "line a file elsewhere, and a summary counts the converted and failed files (--quiet: neither).";

const char* const exitStatusText =
    "Exit status: 0 when every file converted, 1 when any failed, 2 for a bad command line.";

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

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool OpenPlugins(const CLI::App& app, const std::vector<std::string>& paths,
                 std::vector<std::unique_ptr<PluginLibrary>>& plugins)
{
    for (const std::string& path : paths) {
        auto plugin = std::make_unique<PluginLibrary>();
        std::string error;
        if (!plugin->Open(path, error)) {
            Complain(app, error);
            return false;
        }
        plugins.push_back(std::move(plugin));
    }
    return true;
}

#ifdef SPIHOST_PLUGIN_FOLDER
// Installed, the plug-ins sit in a library folder next to bin; it is found from spihost's own
// path, not from the prefix it was built for, so an install under any prefix finds its own.
std::string DefaultPluginFolder()
{
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return {};
    return (self.parent_path() / SPIHOST_PLUGIN_FOLDER).lexically_normal().string();
}

// Every *.spi of the folder, in name order so the first to accept a file is always the same.
std::vector<std::string> PluginsIn(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code failed;
    std::filesystem::directory_iterator entry(folder, failed);
    for (; !failed && entry != std::filesystem::directory_iterator(); entry.increment(failed)) {
        if (entry->path().extension() == ".spi")
            paths.push_back(entry->path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}
#endif

int Info(const CLI::App& app, const std::vector<std::string>& paths)
{
    std::vector<std::unique_ptr<PluginLibrary>> plugins;
    if (!OpenPlugins(app, paths, plugins))
        return ExitFailure;
    for (const auto& plugin : plugins) {
        std::printf("%s\n", Printable(plugin->Path()).c_str());
        for (int index = 0; index < 4; ++index)
            std::printf("  %d: %s\n", index, Printable(plugin->Info(index)).c_str());
    }
    return ExitSuccess;
}

// The progress bar goes to stderr only when a person watches it.
int WINAPI ShowProgress(int row, int lastRow, std::intptr_t)
{
    constexpr int BarWidth = 40;
    const int done = lastRow > 0 ? static_cast<int>(static_cast<long long>(row) * BarWidth / lastRow) : BarWidth;
    // Redrawn only when the bar grows: a tall picture reports thousands of rows.
    static int drawn = -1;
    if (row == 0)
        drawn = -1;
    if (done == drawn && row != lastRow)
        return 0;
    drawn = done;
    std::fprintf(stderr, "\r  [%-*.*s] %d/%d", BarWidth, done, "########################################", row + 1,
                 lastRow + 1);
    if (row == lastRow)
        std::fputs("\r\033[K", stderr);
    return 0;
}

// The file's first bytes, for IsSupported; an empty error when they were read.
std::vector<char> ReadFirstBytes(const std::string& file, std::string& error)
{
    std::vector<char> firstBytes(SniffBytes, 0);
    std::FILE* input = std::fopen(file.c_str(), "rb");
    if (input == nullptr) {
        error = std::strerror(errno);
        return firstBytes;
    }
    errno = 0;
    const std::size_t got = std::fread(firstBytes.data(), 1, firstBytes.size(), input);
    if (got < firstBytes.size() && std::ferror(input) != 0)
        error = errno != 0 ? std::strerror(errno) : "the read failed";
    std::fclose(input);
    return firstBytes;
}

PluginLibrary* FindPlugin(const std::string& file, const std::vector<std::unique_ptr<PluginLibrary>>& plugins,
                          std::string& error)
{
    const std::vector<char> firstBytes = ReadFirstBytes(file, error);
    if (!error.empty())
        return nullptr;
    for (const auto& plugin : plugins) {
        if (plugin->isSupported(file.c_str(), reinterpret_cast<std::uintptr_t>(firstBytes.data())) != 0)
            return plugin.get();
    }
    error = "no plug-in supports this file";
    return nullptr;
}

// Neither format can show a picture of no pixels (PNG has no such picture, and a BMP of none
// shows nothing), so both refuse it alike; the plug-in did its part.
bool HasPixels(const DibHeader& header, std::string& error)
{
    const std::int32_t width = header.Width();
    const std::int32_t height = header.Height();
    if (width > 0 && height != 0)
        return true;
    error =
        "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + "): nothing to write";
    return false;
}

bool WritePicture(const std::string& path, bool png, BitmapBlocks& bitmap, std::string& error)
{
#ifdef SPIHOST_PNG
    if (png)
        return WriteBitmapPng(path, bitmap, error);
#else
    (void)png;
#endif
    return WriteBmp(path, bitmap, error);
}

std::string OutputName(const std::string& file, const std::string& outputDirectory, bool png)
{
    return (outputDirectory.empty() ? file : outputDirectory + "/" + BaseName(file)) + (png ? ".png" : ".bmp");
}

// Hands `file` to the first plug-in that supports it and takes the picture it hands over;
// `info` says what the plug-in reported, once it did.
bool ReadPicture(const std::string& file, const std::vector<std::unique_ptr<PluginLibrary>>& plugins,
                 ProgressCallback progress, BitmapBlocks& bitmap, std::string& info, std::string& error)
{
    PluginLibrary* plugin = FindPlugin(file, plugins, error);
    if (plugin == nullptr) {
        error = file + ": " + error;
        return false;
    }
    PictureInfo pictureInfo{};
    const int infoResult = plugin->getPictureInfo(file.c_str(), 0, 0, &pictureInfo);
    if (infoResult != Success) {
        error = file + ": GetPictureInfo of " + BaseName(plugin->Path()) + " returned " + std::to_string(infoResult) +
                " (" + ResultMeaning(infoResult) + ")";
        return false;
    }
    info = Printable(file) + ": " + Printable(plugin->Info(3)) + ", " + std::to_string(pictureInfo.width) + " x " +
           std::to_string(pictureInfo.height) + ", " + std::to_string(pictureInfo.colorDepth) + " bits";
    const int result = plugin->getPicture(file.c_str(), 0, 0, bitmap.HeaderOut(), bitmap.PixelsOut(), progress, 0);
    if (result != Success) {
        error = file + ": GetPicture of " + BaseName(plugin->Path()) + " returned " + std::to_string(result) + " (" +
                ResultMeaning(result) + ")";
        return false;
    }
    return true;
}

struct ConvertOptions {
    std::vector<std::string> pluginPaths;
    std::vector<std::string> files;
    std::string outputDirectory;
    std::string format = "bmp";
    std::uint64_t jobs = 0;  // 0: one a core
    bool quiet = false;
};

// Converts the files, several at once. A plug-in written for the viewer may read every picture
// through one process-wide stream without a lock, the viewer never calling it from two
// threads, so the plug-ins are called one at a time under `pluginLock`; what runs at once is
// the checking of the inputs and the writing of the outputs. Each file's lines are printed
// whole under `outputLock`, in the order the files finish.
class ConvertRun {
public:
    ConvertRun(const ConvertOptions& options, const std::vector<std::unique_ptr<PluginLibrary>>& plugins,
               const std::vector<std::string>& outputs, const std::string& tool)
        : options(options), plugins(plugins), outputs(outputs),
          progress(tool, options.files.size(), options.quiet || options.files.size() == 1)
    {
    }

    int Run()
    {
        const std::size_t count = options.files.size();
        RunOnThreads(count, BatchThreads(options.jobs, count), [this](std::size_t i) { ConvertOne(i); });
        progress.Finish();
        if (count > 1 && !options.quiet)
            std::printf("%zu converted, %zu failed\n", tally.converted, tally.failed);
        return tally.failed == 0 ? ExitSuccess : ExitFailure;
    }

private:
    void ConvertOne(std::size_t i)
    {
        const std::string& file = options.files[i];
        std::string info;
        std::string error;
        const bool converted = Convert(file, outputs[i], info, error);
        const std::lock_guard<std::mutex> held(outputLock);
        if (!info.empty())
            progress.Print(info);
        if (converted) {
            ++tally.converted;
        } else {
            ++tally.failed;
            progress.Report(Printable(error));
        }
        progress.Done(Printable(file), converted ? "converted" : "failed");
    }

    bool Convert(const std::string& file, const std::string& output, std::string& info, std::string& error)
    {
        // A folder would mislead the plug-ins and a FIFO or a device never end: only files go on.
        FileFacts facts;
        if (!CheckRegularInput(file, facts, error))
            return false;
        // The bar of one picture's rows is drawn only when one file is converted and a person
        // watches; several files show the bar of files instead.
        const bool pictureBar = options.files.size() == 1 && IsTerminal(stderr);
        BitmapBlocks bitmap;
        {
            const std::lock_guard<std::mutex> held(pluginLock);
            if (!ReadPicture(file, plugins, pictureBar ? ShowProgress : nullptr, bitmap, info, error))
                return false;
        }
        if (!HasPixels(bitmap.Header(), error) || !WritePicture(output, options.format == "png", bitmap, error)) {
            error = file + ": " + error;
            return false;
        }
        return true;
    }

    const ConvertOptions& options;
    const std::vector<std::unique_ptr<PluginLibrary>>& plugins;
    const std::vector<std::string>& outputs;
    std::mutex pluginLock;
    std::mutex outputLock;
    BatchProgress progress;
    BatchTally tally;
};

int Convert(const CLI::App& app, const ConvertOptions& options)
{
    const bool png = options.format == "png";
    std::vector<std::string> outputs;
    OutputPlan plan;
    for (const std::string& file : options.files)
        plan.AddInput(file);
    for (const std::string& file : options.files) {
        outputs.push_back(OutputName(file, options.outputDirectory, png));
        plan.AddOutput(outputs.back(), file);
    }
    std::string error;
    if (!plan.Check(error)) {
        Complain(app, error);
        return ExitBadCommandLine;
    }
    std::vector<std::string> pluginPaths = options.pluginPaths;
#ifdef SPIHOST_PLUGIN_FOLDER
    if (pluginPaths.empty()) {
        const std::string folder = DefaultPluginFolder();
        pluginPaths = PluginsIn(folder);
        if (pluginPaths.empty()) {
            Complain(app, "no --plugin given and no plug-ins (*.spi) in " + folder);
            return ExitBadCommandLine;
        }
    }
#endif
    std::vector<std::unique_ptr<PluginLibrary>> plugins;
    if (!OpenPlugins(app, pluginPaths, plugins))
        return ExitFailure;
    std::error_code created;
    if (!options.outputDirectory.empty() && !std::filesystem::create_directories(options.outputDirectory, created) &&
        created) {
        Complain(app, "cannot create the folder " + options.outputDirectory + ": " + created.message());
        return ExitFailure;
    }
    ConvertRun run(options, plugins, outputs, app.get_name());
    return run.Run();
}

}  // namespace

int main(int argc, char** argv)
{
    RemoveTemporaryOnSignals();
    CLI::App app("A stand-in for the image viewer: drives import plug-ins as a viewer does.", "spihost");
    AddVersion(app);
    app.require_subcommand(1);
    app.footer(exitStatusText);

    std::vector<std::string> infoPaths;
    CLI::App* info = app.add_subcommand("info", "Prints each plug-in's four information strings.");
    info->add_option("PLUGIN", infoPaths, "plug-in modules")->required();

    ConvertOptions options;
    CLI::App* convert = app.add_subcommand("convert", convertDescription);
#ifdef SPIHOST_PLUGIN_FOLDER
    convert
        ->add_option("--plugin", options.pluginPaths,
                     "a plug-in module; give one or more (none: every *.spi in " SPIHOST_PLUGIN_FOLDER
                     " from spihost's own folder, where they are installed)")
#else
    convert->add_option("--plugin", options.pluginPaths, "a plug-in module; give one or more")
        ->required()
#endif
        ->allow_extra_args(false)  // one module per --plugin: the names after it are FILEs
        ->type_name("PLUGIN");
    convert->add_option("FILE", options.files, "pictures to convert")->required();
    AddDecimalOption(*convert, "-j,--jobs", 1024, options.jobs, "N files at once (default: one a core)");
    convert->add_flag("--quiet", options.quiet, "show neither the progress of several files nor their summary");
    convert->add_option("-o", options.outputDirectory, "the folder of the outputs (made when missing)")
        ->type_name("DIR");
#ifdef SPIHOST_PNG
    convert->add_option("--format", options.format, "bmp (the default) or png")->check(CLI::IsMember({"bmp", "png"}));
#else
    convert->add_option("--format", options.format, "bmp; PNG output is not available in this build")
        ->check(CLI::IsMember({"bmp"}));
#endif

    if (const int status = ParseCommandLine(app, argc, argv); status >= 0)
        return FinishRun(app, status);
    const int status = info->parsed() ? Info(app, infoPaths) : Convert(app, options);
    return FinishRun(app, status);
}
