// The five exports of a plug-in, for a fuzz target that links one plug-in's objects in
// directly: a target holds one plug-in only, so the plain names clash with nothing.
#pragma once

#include "spi/Spi.h"

SPI_EXPORT int WINAPI GetPluginInfo(int index, char* buffer, int bufferLength);
SPI_EXPORT int WINAPI IsSupported(const char* fileName, std::uintptr_t fileOrBytes);
SPI_EXPORT int WINAPI GetPictureInfo(const char* source, std::intptr_t offsetOrLength, unsigned flags,
                                     PictureInfo* info);
SPI_EXPORT int WINAPI GetPicture(const char* source, std::intptr_t offsetOrLength, unsigned flags, HLOCAL* header,
                                 HLOCAL* pixels, ProgressCallback progress, std::intptr_t hostValue);
SPI_EXPORT int WINAPI GetPreview(const char* source, std::intptr_t offsetOrLength, unsigned flags, HLOCAL* header,
                                 HLOCAL* pixels, ProgressCallback progress, std::intptr_t hostValue);
