// Every file the tools write is written whole or not at all, through FileReplacement: a
// failed or interrupted write leaves the previous output as it was and no temporary behind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ByteBlock {
    const void* bytes;
    std::size_t size;
};

// Writes the blocks, one after another, as the new contents of `path`. False, with
// "cannot write PATH: REASON" in `error`, when any step fails.
bool WriteOutputFile(const std::string& path, const std::vector<ByteBlock>& blocks, std::string& error);
