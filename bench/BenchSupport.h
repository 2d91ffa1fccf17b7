// What the plug-in benchmarks share: the modules loaded from beside the benchmark program,
// GetPicture timed through the export, the throughput counter and the peak memory of one call.
#pragma once

#include "spi/PluginLibrary.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The module `name` (e.g. "DESMOL.spi"), opened once per run.
const PluginLibrary& BenchPlugin(const std::string& name);

// Pixels per second of the picture, in millions.
void CountPixels(benchmark::State& state, double pixels);

// Bytes of `height` rows of a 24-bit DIB `width` pixels wide, each row padded to 4 bytes.
std::size_t BitmapBytes(int width, int height);
// The 40-byte header of a bottom-up 24-bit DIB, as the plug-ins hand it over.
void WriteBitmapInfo(std::uint8_t* header, int width, int height);

// Hands the two blocks of a GetPicture-like call back, as a host would.
void FreeBlocks(HLOCAL header, HLOCAL pixels);

// Times GetPicture of `plugin` on `path`, then reports the resident memory one more call
// adds at its peak ("peakMiB", see PeakBytesOf) beside what it may use ("limitMiB").
void TimeGetPicture(benchmark::State& state, const PluginLibrary& plugin, const std::string& path, double pixels,
                    double allowedBytes);

// Resident bytes that one `call` adds at its peak. It runs in a child process whose allocator
// maps every block from 128 KiB up afresh (rather than reusing memory an earlier benchmark
// left behind), and the kernel's high-water mark of resident memory is read around it.
// Negative where that mark cannot be reset or read.
double PeakBytesOf(const std::function<void()>& call);
