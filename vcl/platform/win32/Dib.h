// The one way the Windows backend makes a bitmap it draws into or reads back, and the copy of the
// layer's pixels into one.
#pragma once

#include "vcl/platform/win32/System.h"

#include <cstdint>

#include "vcl/platform/Platform.h"

namespace vcl::platform::win32 {

// A 32-bit top-down DIB section of width x height pixels, compatible with `dc`; its pixels are
// 0x00RRGGBB in rows `width` apart, the layer's own layout. Null, with `bits` null, when a side
// is not positive, the image would pass 2 GB (the system's own size arithmetic is 32-bit, so a
// larger one could wrap to a small one), or the system has no memory for it.
HBITMAP CreateDib32(HDC dc, int width, int height, std::uint32_t*& bits);

// Copies `area` of `pixels` to the same place of a width x height image at `bits` (rows `width`
// apart), and returns what it copied: the part of `area` inside both images, whatever `area`
// says, so that nothing outside either is ever read or written.
TRect CopyArea(const TPixels& pixels, const TRect& area, std::uint32_t* bits, int width,
               int height);

}  // namespace vcl::platform::win32
