// The decoder of one format as WIC sees it: an IWICBitmapDecoder over an IStream that is also
// its one IWICBitmapFrameDecode, decoding the picture once, on its first pixel request, and
// (for a format with smaller levels) handing over a thumbnail and scaled copies through
// IWICBitmapSourceTransform. WIC may call it from any thread.
#pragma once

#include "wic/WicFormat.h"

#include <windows.h>

// A new decoder of `format`, answering `interfaceId`.
HRESULT CreateWicDecoder(const WicFormat& format, REFIID interfaceId, void** object);
