// The one call into stb_image_resize: 8-bit rows of `channels` bytes a pixel (3: RGB, 4: RGBA
// with alpha last), packed, edges clamped. `filter` is 0 box, 1 triangle, 2 Mitchell;
// `alphaWeighted` needs alpha. 0 when memory runs out.
#pragma once

int StbResize(const unsigned char* input, int inputWidth, int inputHeight, unsigned char* output, int outputWidth,
              int outputHeight, int channels, int filter, bool linear, bool alphaWeighted);
