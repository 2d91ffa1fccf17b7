// DESMOL's GetPictureInfo reads only a file's header and packet list; a viewer trusts it to say
// whether the picture will load, and how large and deep it is.
#pragma once

#include <string>

// Expects GetPictureInfo of the DESMOL module to answer for the file at `path` exactly what
// PicImage::Load makes of it: success or failure, width, height and depth.
void ExpectPicInfoAgreesWithLoad(const std::string& path);
