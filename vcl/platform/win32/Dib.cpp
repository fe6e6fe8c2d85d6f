/*
 * Makes the 32-bit bitmaps the backend draws into and copies the layer's pixels into such an
 * image, with sizes checked and areas clipped before memory is touched.
 */
#include "vcl/platform/win32/Dib.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vcl::platform::win32 {

HBITMAP CreateDib32(HDC dc, int width, int height, std::uint32_t*& bits) {
    bits = nullptr;
    // The product is taken in 64 bits so it cannot wrap. The limit is 536870911 pixels: 32768 x
    // 16384 is one more and is refused.
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > INT_MAX / 4) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (dib && !memory) {
        DeleteObject(dib);
        dib = nullptr;
    }
    bits = static_cast<std::uint32_t*>(memory);
    return dib;
}

TRect CopyArea(const TPixels& pixels, const TRect& area, std::uint32_t* bits, int width,
               int height) {
    if (!pixels.Data || !bits) return {};
    // Stride bounds the width too, so a row never reads into the next one. An area from -5 to 10
    // across is copied from 0 to 10.
    const TRect r = area.Intersect(
        {0, 0, std::min({pixels.Width, pixels.Stride, width}), std::min(pixels.Height, height)});
    if (r.IsEmpty()) return {};
    for (int y = r.Top; y < r.Bottom; ++y)
        std::memcpy(bits + std::size_t(y) * width + r.Left,
                    pixels.Data + std::size_t(y) * pixels.Stride + r.Left,
                    std::size_t(r.Width()) * 4);
    return r;
}

}  // namespace vcl::platform::win32
