// Icons in the Windows .ico format, as a program carries its MAINICON.
#pragma once

#include <cstdint>
#include <span>

#include "vcl/platform/Platform.h"

namespace vcl {

// Decodes the image of `ico` closest in size to `wanted` pixels square. Handles uncompressed
// bitmap images of 1, 4, 8, 24 and 32 bits per pixel: the mask makes a pixel transparent (0),
// except in a 32-bit image with an alpha channel, which is taken as it stands. The result is
// 0xAARRGGBB, rows top down. Throws Exception on anything else or on a truncated file.
platform::TIconImage DecodeIcon(std::span<const std::uint8_t> ico, int wanted = 32);

}  // namespace vcl
