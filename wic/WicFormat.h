// What one decoder DLL tells WIC and the registry of its format: the class, the container,
// the names and the patterns WIC matches a file's first bytes with.
#pragma once

#include "image/PictureDriver.h"
#include "wic/WicGuids.h"

#include <windows.h>

#include <cstdint>

struct WicPattern {
    const std::uint8_t* bytes;
    std::uint32_t length;
};

struct WicFormat {
    // The format's own description, which every host that shows pictures reads it by.
    const PictureFormat& picture;
    CLSID decoder;
    GUID container;
    const wchar_t* friendlyName;  // "ZIT Texture Decoder"
    const wchar_t* mimeType;      // "image/x-zit"
    const wchar_t* extension;     // ".zit"
    WicPattern pattern;
};
