/*
 * Keeps one temporary input file per process: its path is made on the first call, the file is
 * rewritten on every call and removed at exit. Consume folds results into a volatile sink so no
 * read is dropped, and Require reports and aborts.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#define GetProcessNumber _getpid
#else
#include <unistd.h>
#define GetProcessNumber getpid
#endif

namespace {

std::string inputPath;
// Being volatile, each write to the sink must happen, so the values folded into it are really
// computed.
volatile std::uint64_t sink = 0;

void RemoveInputFile()
{
    if (!inputPath.empty())
        std::remove(inputPath.c_str());
}

}  // namespace

const char* WriteInputFile(const std::uint8_t* data, std::size_t size)
{
    if (inputPath.empty()) {
        // One file per process: libFuzzer's -jobs and -fork run several side by side.
        const auto name = "spifuzz-" + std::to_string(GetProcessNumber()) + ".input";
        inputPath = (std::filesystem::temp_directory_path() / name).string();
        std::atexit(RemoveInputFile);
    }
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    Require(file != nullptr, "cannot create the temporary input file");
    // An empty input makes an empty file without asking fwrite for zero bytes.
    const bool written = size == 0 || std::fwrite(data, size, 1, file) == 1;
    Require(std::fclose(file) == 0 && written, "cannot write the temporary input file");
    return inputPath.c_str();
}

void Consume(std::uint64_t value)
{
    // Multiplying before adding makes the sink depend on the order of values as well as on the
    // values themselves.
    sink = sink * 31 + value;
}

void ConsumeBytes(const void* block, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += bytes[i];
    Consume(sum);
}

void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz target: %s\n", what);
    // The message is flushed before abort, so it reaches the log.
    std::fflush(stderr);
    std::abort();
}
