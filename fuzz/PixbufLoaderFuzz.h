// What the gdk-pixbuf loader targets leave to their format: the inputs too costly to fuzz, and
// the plug-in's own decoding of the input, which every picture the loader hands over must equal.
#pragma once

#include <cstddef>
#include <cstdint>

// The input makes the image library obtain a block far larger than the input itself (which
// reaches no new code under AddressSanitizer and only costs time): the target skips it.
bool PixbufInputTooLarge(const std::uint8_t* data, std::size_t size);

// Loads the input with the plug-in's image class, from memory as Load reads a file: false when
// the plug-in refuses it. The picture stays until the next call.
bool LoadWithPlugin(const std::uint8_t* data, std::size_t size);
// The loaded picture's size and whether it carries alpha.
int PluginWidth();
int PluginHeight();
bool PluginHasAlpha();
// Whether the loaded picture, or a stored level of a texture's mipmap chain, is `width` x
// `height`: the pixels PluginPixel then reads.
bool PluginSelectSize(int width, int height);
// The colour 0xAARRGGBB of pixel (x, y) of the size selected, with the alpha a host shows.
std::uint32_t PluginPixel(int x, int y);
