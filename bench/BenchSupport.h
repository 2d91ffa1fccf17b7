// What the plug-in benchmarks share: the modules loaded from beside the benchmark program,
// GetPicture timed through the export, the throughput counter and the peak memory of one call.
#pragma once

#include "host/Bitmap.h"
#include "host/PeakMemory.h"
#include "host/PluginLibrary.h"
#include "image/BitmapRows.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The module `name` (e.g. "DESMOL.spi"), opened once per run.
const PluginLibrary& BenchPlugin(const std::string& name);

// Pixels per second of the picture, in millions.
void CountPixels(benchmark::State& state, double pixels);

// The two blocks of a bottom-up 24-bit DIB, allocated and the header written as the plug-ins
// do it, in `bitmap`; the bytes of its rows.
std::uint8_t* NewBitmap(int width, int height, BitmapBlocks& bitmap);

// Times a baseline: `convert` makes the two blocks from the file (0 on success) and they are
// handed back after each run.
void TimeBaseline(benchmark::State& state, const std::function<int(BitmapBlocks&)>& convert, double pixels);

// Times GetPicture of `module` on `path`, then reports the resident memory one call adds at
// its peak in a fresh process ("peakMiB", see MeasurePeakOfGetPicture) beside what it may use
// ("limitMiB").
void TimeGetPicture(benchmark::State& state, const std::string& module, const std::string& path, double pixels,
                    double allowedBytes);

// "spibench --instructions", run by scripts/instructions under callgrind: GetPicture of KOBRAN
// and the straight loop on a 1024 x 1024 texture of every format, each call's instructions
// written by callgrind under a label, and a line "FORMAT WIDTH HEIGHT" printed per texture.
constexpr const char* InstructionsOption = "--instructions";
int CountKobranInstructions();
