// What regsvr32 writes and removes: the decoder's COM class and its WIC entries (the decoder
// category's instance, the patterns WIC matches, the pixel formats), and what lets Explorer and
// the photo tools treat the extension as a picture they thumbnail through WIC (its content
// type, its perceived type and kind, and the photo thumbnail provider for it).
#pragma once

#include "wic/WicFormat.h"

#include <windows.h>

// Writes every entry; on a failure removes what it wrote and answers the failure. An
// extension's value that another program has set already is left as it is.
HRESULT RegisterDecoder(const WicFormat& format);
// Removes what RegisterDecoder wrote and nothing else: an extension's value that was there
// before registration, or that another program has changed since, is left, and so is a key
// that still holds anything not ours.
HRESULT UnregisterDecoder(const WicFormat& format);
