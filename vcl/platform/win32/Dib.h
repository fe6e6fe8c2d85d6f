// The one way the Windows backend makes a bitmap it draws into or reads back.
#pragma once

#include "vcl/platform/win32/System.h"

#include <cstdint>

namespace vcl::platform::win32 {

// A 32-bit top-down DIB section of width x height pixels, compatible with `dc`; its pixels are
// 0x00RRGGBB in rows `width` apart, the layer's own layout. Null, with `bits` null, when a side
// is not positive, the image would pass 2 GB (the system's own size arithmetic is 32-bit, so a
// larger one could wrap to a small one), or the system has no memory for it.
HBITMAP CreateDib32(HDC dc, int width, int height, std::uint32_t*& bits);

}  // namespace vcl::platform::win32
