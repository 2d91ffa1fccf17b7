// Large pictures for the benchmarks, written once per run into the temporary folder (so
// they sit in the page cache when measured) and removed at exit.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <functional>
#include <string>

// Path of a file holding `bytes`; the same name returns the same file within a run.
const std::string& BenchFile(const std::string& name, const std::function<Bytes()>& make);

Bytes ReadWholeFile(const std::string& path);
std::uint32_t NoiseWord();  // deterministic noise
