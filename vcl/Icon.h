// Icons in the Windows .ico format, as a program carries its MAINICON.
#pragma once

#include <cstdint>
#include <span>

#include "vcl/platform/Platform.h"

namespace vcl {

// Decodes the image of `ico` closest in size to `wanted` pixels square. Handles uncompressed
// bitmap images of 1, 4, 8, 24 and 32 bits per pixel with their transparency masks; the result
// is 0xAARRGGBB, rows top down. Throws Exception on anything else or on a truncated file.
platform::TIconImage DecodeIcon(std::span<const std::uint8_t> ico, int wanted = 32);

}  // namespace vcl
