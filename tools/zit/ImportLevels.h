// zit import with the options that ask for more than the writer does (dithering, filtered
// mipmaps): every level made here in full colour, then narrowed or mapped to one palette, and
// handed to the texture finished.
#pragma once

#include "tools/zit/ColorLevel.h"
#include "tools/zit/ZitCommands.h"
#include "zit/ZitImage.h"

#include <string>

// Creates `texture` from `level0` (the picture at the texture's size) with the chain and palette
// the options ask for. False, with the reason in `error`, when memory runs out or the texture is
// too large; `reduced` tells whether the colours were more than the palette holds.
bool MakeTextureLevels(ColorLevel level0, const ImportOptions& options, ZitImage& texture, bool& reduced,
                       std::string& error);
