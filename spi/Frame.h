// The entry-point frame both plug-ins share: information strings, the picture export into a
// 24-bit bottom-up DIB, and the unsupported preview. Each plug-in gives it its own strings and
// an image of its own class, which writes its rows into the bitmap as it would into any
// host's buffer.
#pragma once

#include "image/BitmapRows.h"
#include "image/Image.h"
#include "spi/Spi.h"

#include <cstdint>

struct PluginStrings {
    const char* version;
    const char* name;
    const char* filter;
    const char* description;
};

constexpr int BitmapHeaderBytes = 40;

// Bounded copy of string `index` into the host's buffer; the character count left there.
int CopyPluginInfo(const PluginStrings& strings, int index, char* buffer, int bufferLength);

// Every field of the record, the ones the pictures never use as 0.
void FillPictureInfo(PictureInfo& info, int width, int height, int colorDepth);

void WriteBitmapHeader(std::uint8_t* header, int width, int height, std::uint32_t imageBytes);

// IsSupported's look at a file's first bytes, from the host's handle (read from where it
// stands, and left just past what was read) or from its memory: `count` bytes from a handle,
// of which at least `needed` must arrive; `needed` bytes from memory, all the answer needs.
// `bytes` holds `count` bytes, zeroed by the caller. False when too few arrived.
bool ReadFirstBytes(std::uintptr_t fileOrBytes, std::uint8_t* bytes, int count, int needed);

// Allocates both host blocks or neither: on failure nothing is handed over and nothing leaks.
bool AllocateBitmapBlocks(std::uint32_t pixelBytes, HLOCAL& header, HLOCAL& pixels, std::uint8_t*& headerBytes,
                          std::uint8_t*& pixelBytesOut);

// Hands the host `image` as a 24-bit bottom-up bitmap: both blocks, or OutOfMemory and none.
// The progress callback hears of every row; Stopped when it stopped them.
int ExportPicture(const Image& image, HLOCAL* header, HLOCAL* pixels, ProgressCallback progress,
                  std::intptr_t hostValue);

// GetPicture: load the file into `image` and hand the host its bitmap.
int GetPictureFrame(Image& image, const char* source, unsigned flags, HLOCAL* header, HLOCAL* pixels,
                    ProgressCallback progress, std::intptr_t hostValue);
