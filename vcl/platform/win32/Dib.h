// The one way the Windows backend makes a bitmap it draws into or reads back.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace vcl::platform::win32 {

// A 32-bit top-down DIB section of width x height pixels, compatible with `dc`; its pixels are
// 0x00RRGGBB in rows `width` apart, the layer's own layout. Null, with
// `bits` null, when a side is not positive, the size does not fit in the address space's
// reach (2 GB), or the system has no memory for it.
HBITMAP CreateDib32(HDC dc, int width, int height, std::uint32_t*& bits);

}  // namespace vcl::platform::win32
