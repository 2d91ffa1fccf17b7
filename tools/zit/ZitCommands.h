// The commands of the zit tool, each in its own file, as RunZit calls them once the command
// line is read (ZitCommandLine.cpp).
#pragma once

#include "tools/common/ToolSupport.h"
#include "tools/zit/FolderRun.h"
#include "tools/zit/Resample.h"
#include "zit/ZitFormats.h"
#include "zit/ZitHeader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int ZitMaxSide = 65535;  // ZIT widths and heights are 16-bit

struct ExportOptions {
    std::string input;
    std::string output;
    std::uint64_t level = 0;
    bool allLevels = false;
    FolderOptions folder;
};

struct ImportOptions {
    std::string input;
    std::string output;
    const ZitFormat* format = nullptr;
    bool mipmaps = false;
    int width = 0;  // 0: the picture's own size
    int height = 0;
    std::uint64_t extra = 0;
    bool dither = false;
    std::optional<ResampleFilter> filter;  // --size filtered rather than sampled
    std::optional<ResampleFilter> mipmapFilter;
    bool linear = false;
    double keepCoverage = -1;  // --keep-coverage REF; below 0 when not asked for
    FolderOptions folder;

    // Whether the chain is filtered by the tool rather than averaged by the writer.
    bool FiltersMipmaps() const { return mipmaps && (mipmapFilter || linear || keepCoverage >= 0); }
    // Whether the tool makes and narrows every level itself.
    bool MakesLevels() const { return dither || FiltersMipmaps(); }
};

int RunInfo(const std::vector<std::string>& files);
int RunExport(const ExportOptions& options);
int RunImport(const ImportOptions& options);
// The same for every picture (or texture) under options.folder.source.
int RunExportFolder(const ExportOptions& options);
int RunImportFolder(const ImportOptions& options);
// Prints the table of formats import builds, one a line: name, code, meaning.
int RunFormats();

// "zit: MESSAGE" on stderr; the status of a failure.
int Fail(const std::string& message);

// While one lives, Fail on its thread gathers the messages here instead: a folder run shows
// each file's failure itself, between its progress lines.
class FailureCapture {
public:
    FailureCapture();
    FailureCapture(const FailureCapture&) = delete;
    FailureCapture& operator=(const FailureCapture&) = delete;
    ~FailureCapture();
    // The messages, one a line, without the last line's end.
    const std::string& Messages() const { return messages; }

private:
    friend int Fail(const std::string& message);
    std::string messages;
    FailureCapture* outer;
};

// A texture's header and the file's length, from a file already known to be a regular one.
struct ZitFile {
    ZitHeader header{};
    std::int64_t length = 0;
};
// False, with the reason in `error`, when the file cannot be read or is no ZIT texture.
bool ReadZitHeader(const std::string& path, ZitFile& file, std::string& error);
// Warns on stderr when the file's length is not what its header announces.
void WarnAboutLength(const std::string& path, const ZitFile& file);
