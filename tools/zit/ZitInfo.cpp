// zit info: every header field of a texture, its palette and its stored levels.
#include "tools/zit/ZitCommands.h"
#include "tools/zit/ZitFormatName.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// This is the innermost live capture on this thread. Each capture keeps the one it replaced in
// outer, so captures nest as a stack.
thread_local FailureCapture* failureCapture = nullptr;

}  // namespace

// The constructor pushes this capture and the destructor pops it back to outer, so captures must
// end in the reverse order of their creation, as scoped objects do.
FailureCapture::FailureCapture() : outer(failureCapture)
{
    failureCapture = this;
}

FailureCapture::~FailureCapture()
{
    failureCapture = outer;
}

int Fail(const std::string& message)
{
    // Messages after the first are joined by "\nzit: ", so Messages() reads like the stderr lines
    // without the first prefix and the last line end. Either way the status is ExitFailure, so
    // callers can return Fail(...) directly.
    if (failureCapture != nullptr) {
        std::string& messages = failureCapture->messages;
        messages += (messages.empty() ? "" : "\nzit: ") + Printable(message);
    } else {
        std::fprintf(stderr, "zit: %s\n", Printable(message).c_str());
    }
    return ExitFailure;
}

bool ReadZitHeader(const std::string& path, ZitFile& file, std::string& error)
{
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t bytes[ZitHeaderBytes] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, stream);
    // ferror is read right after fread, before fseek and fclose can change errno, and a read
    // failure is reported ahead of the length and size checks.
    const int readError = std::ferror(stream) != 0 ? errno : 0;
    // The length is measured even after a short read, so the too-short message can quote it; a
    // 10-byte file reads "is 10 bytes long".
    const bool measured = std::fseek(stream, 0, SEEK_END) == 0;
    file.length = measured ? static_cast<std::int64_t>(std::ftell(stream)) : -1;
    std::fclose(stream);
    if (readError != 0) {
        error = "cannot read " + path + ": " + std::strerror(readError);
        return false;
    }
    if (!measured || file.length < 0) {
        error = "cannot tell the length of " + path;
        return false;
    }
    if (got < sizeof bytes) {
        error = path + " is " + std::to_string(file.length) + " bytes long, too short for the 16-byte ZIT header";
        return false;
    }
    // The header is parsed before the magic check, so file.header is filled even when the file is
    // refused as not being a ZIT texture.
    file.header = ZitHeader::Parse(bytes);
    if (!IsZitMagic(bytes)) {
        error = path + " is not a ZIT texture: it does not begin with \"ZT\"";
        return false;
    }
    return true;
}

namespace {

std::int64_t AnnouncedLength(const ZitHeader& header)
{
    return ZitHeaderBytes + header.PaletteSize() + header.PixelBlockSize();
}

void PrintPalette(const ZitHeader& header)
{
    const int colorBits = header.BytesPerColor() * 8;
    const char* layout = ColorLayoutName(colorBits, header.ColorKind());
    // A direct format stores no palette, so a nonzero count is printed with a note instead of a
    // size and an offset.
    if (!header.IsPalettized()) {
        std::printf("  paletteCount  %d%s\n", header.paletteCount,
                    header.paletteCount != 0 ? " (a direct format: no palette is stored)" : "");
        return;
    }
    std::printf("  paletteCount  %d entries of %s, %" PRId64 " bytes at offset 16\n", header.paletteCount,
                layout != nullptr ? layout : "an unknown layout", header.PaletteSize());
}

void PrintLevels(const ZitHeader& header)
{
    const std::int64_t blockStart = 16 + header.PaletteSize();
    std::printf("  pixel block   %" PRId64 " bytes at offset %" PRId64 "\n", header.PixelBlockSize(), blockStart);
    std::printf("  level   width  height      offset       bytes\n");
    for (int level = 0;; ++level) {
        int width = 0;
        int height = 0;
        std::int64_t start = 0;
        std::int64_t size = 0;
        const bool stored = header.StoredLevel(level, width, height, start, size);
        // Level 0 is always listed. Later levels are listed only with the mipmap flag and while
        // both sides stay at least 1, and the first level that fails these ends the table. A level
        // that does not fit in the pixel block is still listed, marked as not stored.
        if (level > 0 && (!header.HasMipmaps() || width < 1 || height < 1))
            break;
        std::printf("  %5d  %6d  %6d  %10" PRId64 "  %10" PRId64 "%s\n", level, width, height, blockStart + start, size,
                    stored || level == 0 ? "" : "  no room in the pixel block: not stored");
    }
}

int InfoFile(const std::string& path)
{
    ZitFile file;
    FileFacts facts;
    std::string error;
    if (!CheckRegularInput(path, facts, error) || !ReadZitHeader(path, file, error))
        return Fail(error);
    const ZitHeader& header = file.header;
    std::printf("%s\n", Printable(path).c_str());
    std::printf("  magic         0x%04X \"ZT\"\n", header.magic);
    std::printf("  format        0x%04X %s, %d bits per pixel\n", header.format, ZitFormatName(header).c_str(),
                header.PixelBits());
    PrintPalette(header);
    std::printf("  flags         0x%04X%s\n", header.flags, header.HasMipmaps() ? " mipmap chain" : "");
    std::printf("  width         %d\n", header.width);
    std::printf("  height        %d\n", header.height);
    std::printf("  extra         %" PRIu32 " (0x%08" PRIX32 ")\n", header.extra, header.extra);
    PrintLevels(header);
    std::printf("  file length   %" PRId64 " bytes\n", file.length);
    // The warning comes after the listing, and a length mismatch does not make the file fail.
    WarnAboutLength(path, file);
    return ExitSuccess;
}

}  // namespace

void WarnAboutLength(const std::string& path, const ZitFile& file)
{
    const std::int64_t announced = AnnouncedLength(file.header);
    if (file.length != announced)
        std::fprintf(stderr, "zit: warning: %s is %" PRId64 " bytes long; its header announces %" PRId64 "\n",
                     Printable(path).c_str(), file.length, announced);
}

int RunInfo(const std::vector<std::string>& files)
{
    int status = ExitSuccess;
    for (const std::string& path : files) {
        // Every file is tried even after a failure, and a single failure makes the overall status
        // ExitFailure.
        if (InfoFile(path) != ExitSuccess)
            status = ExitFailure;
    }
    return status;
}

int RunFormats()
{
    for (const ZitFormat& format : zitFormats) {
        // Only the format code is set, so ZitFormatName describes each format from its code alone.
        // The three columns are separated by tabs.
        ZitHeader header{};
        header.format = format.code;
        std::printf("%s\t0x%04X\t%s\n", format.name, format.code, ZitFormatName(header).c_str());
    }
    return ExitSuccess;
}
