// A thumbnail of a ZIT texture or a PIC picture, for the desktop's thumbnail services: the
// picture read through the picture driver, as every host reads it (the same refusals, ceiling
// and cost rule), from the smallest level the file holds at least as large as the thumbnail,
// then scaled with a filter to fit a square of the asked size, its alpha kept.
#pragma once

#include "image/PictureDriver.h"

#include <cstdint>
#include <memory>
#include <string>

struct Thumbnail {
    int width = 0;
    int height = 0;
    int channels = 0;                      // 3: RGB; 4: RGBA, not premultiplied
    std::unique_ptr<std::uint8_t[]> rows;  // width x height x channels, top row first
};

// The size of the thumbnail of a width x height picture in a square of `size`: the picture's
// own when it fits (a thumbnail is never larger than its picture), otherwise its longer side
// `size` and the other in proportion, rounded, at least 1.
void FitThumbnail(int width, int height, int size, int& fittedWidth, int& fittedHeight);

class ThumbnailReader {
public:
    // Tells the format by the file's first bytes and reads the header: false, with the reason
    // in `error`, when the file is neither format or is refused at its header.
    bool Open(PictureSource& source, std::string& error);
    // After Open: the picture as its header announces it.
    int Width() const { return driver->Width(); }
    int Height() const { return driver->Height(); }
    // After Open: the thumbnail in a square of `size`. False, with the reason in `error`, when
    // the picture is refused or its memory cannot be had.
    bool Read(int size, Thumbnail& thumbnail, std::string& error);

private:
    PictureSource* source = nullptr;
    std::unique_ptr<PictureDriver> driver;
};
