// What the gdk-pixbuf loader targets leave to their format: the inputs too costly to fuzz.
#pragma once

#include <cstddef>
#include <cstdint>

// The input makes the image library obtain a block far larger than the input itself (which
// reaches no new code under AddressSanitizer and only costs time): the target skips it.
bool PixbufInputTooLarge(const std::uint8_t* data, std::size_t size);
