// zit import -r and zit export -r: every file of a kind under a folder converted into another
// folder of the same tree, several at once, each exactly as the single-file command makes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FolderOptions {
    std::string source;      // -r SRC_DIR; empty for a single-file run
    std::string output;      // -o OUT_DIR
    std::uint64_t jobs = 0;  // 0: one a core
    bool force = false;      // convert even where the output is newer than its source
    bool quiet = false;      // no progress, no summary: failures only

    bool Given() const { return !source.empty(); }
};

// Converts the file `input` into `output` as the single-file command does; its status.
using ConvertFile = std::function<int(const std::string& input, const std::string& output)>;

// Converts every regular file under folder.source whose extension is one of `extensions`
// (lower case, with the dot; matched ignoring case) into folder.output, the extension replaced
// by `outputExtension`. One failure does not stop the others. The status: 0 when none failed,
// 1 when any did.
int RunFolder(const FolderOptions& folder, const std::vector<std::string>& extensions,
              const std::string& outputExtension, const ConvertFile& convert);
