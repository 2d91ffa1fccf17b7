// The decoder of one format as WIC sees it: an IWICBitmapDecoder over an IStream, with one
// IWICBitmapFrameDecode that decodes the picture once, on its first pixel request, and (for a
// format with smaller levels) a thumbnail and scaled copies through IWICBitmapSourceTransform.
// Every object guards what it changes with its own lock: WIC may call them from any thread.
#pragma once

#include "wic/WicFormat.h"

#include <windows.h>

// A new decoder of `format`, answering `interfaceId`.
HRESULT CreateWicDecoder(const WicFormat& format, REFIID interfaceId, void** object);
