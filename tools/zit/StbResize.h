// The one call into stb_image_resize: 8-bit RGBA rows, packed, edges clamped. `filter` is 0
// box, 1 triangle, 2 Mitchell; 0 when memory runs out.
#pragma once

int StbResizeRgba(const unsigned char* input, int inputWidth, int inputHeight, unsigned char* output, int outputWidth,
                  int outputHeight, int filter, bool linear, bool alphaWeighted);
