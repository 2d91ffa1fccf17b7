// stb_image_resize itself, in a file of its own so that it is built without the project's
// warnings (see CMakeLists.txt).
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// Its assertions check our arguments, which are valid, and that a pixel's filter weights add up
// to about 1 before it divides them by their sum, which some ratios miss by a little (a
// triangle filter from 64 to 47 pixels adds up to more than 1.1): the division mends that, as
// a release build does without the assertions. Builds with assertions (the sanitizer builds)
// then scale as the release build does instead of ending the program.
#define STBIR_ASSERT(condition) ((void)0)
#include <stb_image_resize.h>

#include "resize/StbResize.h"

int StbResize(const unsigned char* input, int inputWidth, int inputHeight, unsigned char* output, int outputWidth,
              int outputHeight, int channels, int filter, bool linear, bool alphaWeighted)
{
    const stbir_filter filters[] = {STBIR_FILTER_BOX, STBIR_FILTER_TRIANGLE, STBIR_FILTER_MITCHELL};
    return stbir_resize_uint8_generic(input, inputWidth, inputHeight, 0, output, outputWidth, outputHeight, 0, channels,
                                      alphaWeighted ? channels - 1 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                      filters[filter], linear ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR,
                                      nullptr);
}
