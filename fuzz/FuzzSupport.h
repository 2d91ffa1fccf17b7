// What the fuzz targets share: the input reaches the code the way a file does in use, and the
// results are read so that the sanitizers see every byte and the optimiser keeps every call.
#pragma once

#include <cstddef>
#include <cstdint>

// The entry point of every target, called by libFuzzer or by the replay program.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Writes the input to this process's own temporary file and answers its path, which stays
// valid until the next call. The file is removed when the process ends.
const char* WriteInputFile(const std::uint8_t* data, std::size_t size);

// Folds a result into a value that nothing can predict, so no read is optimised away.
void Consume(std::uint64_t value);

// Reads every byte of a block, so a block shorter than it claims to be is out of bounds.
void ConsumeBytes(const void* block, std::size_t size);

// A broken promise of the code under test: reports `what` and aborts, so the fuzzer keeps the
// input and a replay fails.
void Require(bool condition, const char* what);
