// The bitmap a plug-in hands over, written as a PNG file (native builds, through libspng).
#pragma once

#include "host/Bitmap.h"

#include <string>

// Writes the bitmap as a PNG of RGB rows from the top down. Whole or not at all; false, with
// the reason in `error`, on failure or when the bitmap is not 24 bits or does not fit its block.
bool WriteBitmapPng(const std::string& path, BitmapBlocks& bitmap, std::string& error);
