// Loading from bytes in memory and loading from a file are one decoding: the desktop loaders
// rely on LoadBytes giving exactly the picture the plug-ins get from Load.
#pragma once

#include <string>

// Expects LoadBytes of the bytes of the file at `path` (held in a block of exactly their size)
// to give, for a ZitImage and a PicImage alike, what Load of the file gives: success or
// failure, attributes, every pixel and palette entry, and for a texture its whole pixel block.
void ExpectLoadBytesAgreesWithLoad(const std::string& path);
