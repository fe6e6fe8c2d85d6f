/*
 * Cuts an area of 0x00RRGGBB pixels into bands of rows for the window to send. Pixels already in
 * the display's layout are pointed at in place; others are converted row by row by a packer picked
 * once per band. The caller moves its area's top to the returned Area.Bottom and calls again until
 * nothing is left. No state is kept between calls, and each converted band overwrites the last in
 * the caller's buffer.
 */
#include "vcl/platform/x11/X11Pixels.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace vcl::platform::x11 {

namespace {

// One row of pixels converted to the format, each pixel `Bytes` bytes in the order asked for.
template <int Bytes, bool MsbFirst>
void PackRow(const std::uint32_t* from, int width, const TPixelFormat& format, std::uint8_t* to) {
    for (int x = 0; x < width; ++x, to += Bytes) {
        const std::uint32_t v = format.Convert(from[x]);
        // For v = 0x1234 in two bytes, LsbFirst writes 34 12 and MsbFirst 12 34.
        for (int i = 0; i < Bytes; ++i) to[MsbFirst ? Bytes - 1 - i : i] = std::uint8_t(v >> 8 * i);
    }
}

using TRowPacker = void (*)(const std::uint32_t*, int, const TPixelFormat&, std::uint8_t*);

TRowPacker RowPackerOf(int bitsPerPixel, TByteOrder order) {
    const bool msb = order == TByteOrder::MsbFirst;
    switch (bitsPerPixel) {
        case 8: return PackRow<1, false>;
        case 16: return msb ? PackRow<2, true> : PackRow<2, false>;
        case 32: return msb ? PackRow<4, true> : PackRow<4, false>;
        // Without a packer PackBand makes no rows, which ends the caller's loop.
        default: return nullptr;
    }
}

}  // namespace

TByteOrder HostByteOrder() {
    return std::endian::native == std::endian::big ? TByteOrder::MsbFirst : TByteOrder::LsbFirst;
}

std::size_t BandBytes(const TPixelFormat& format) {
    return format.Native() ? 0 : std::size_t(BandPixels) * std::size_t(format.BitsPerPixel() / 8);
}

TBand PackBand(const TPixels& pixels, const TRect& area, const TPixelFormat& format,
               TByteOrder order, std::span<std::uint8_t> buffer) {
    assert(pixels.Stride >= pixels.Width && "the rows of the pixels do not overlap");
    const TRect inside =
        area.Intersect({0, 0, std::min(pixels.Width, pixels.Stride), pixels.Height});
    assert((area.IsEmpty() || inside == area) && "the area lies inside the pixels");
    TBand band;
    band.Area = inside;
    // Zero height until the rows are known, so the early return hands back an empty band.
    band.Area.Bottom = inside.Top;
    if (inside.IsEmpty() || !pixels.Data) return band;

    const int width = inside.Width();
    if (format.Native()) {
        band.Data = reinterpret_cast<const std::uint8_t*>(pixels.Data +
                                                          std::size_t(inside.Top) * pixels.Stride);
        band.Width = pixels.Width;
        // A stride of 1920 gives 546 rows; a row longer than BandPixels still goes out alone.
        band.Rows = std::min(inside.Height(), std::max(1, BandPixels / pixels.Stride));
        band.Stride = pixels.Stride * 4;
        // Data starts at column 0 here, whereas a converted band starts at the area's left and
        // keeps X at 0.
        band.X = inside.Left;
        band.Order = HostByteOrder();
    } else {
        const TRowPacker pack = RowPackerOf(format.BitsPerPixel(), order);
        // Rounded up to 4 bytes: 3 pixels of 16 bits take 6, padded to 8.
        const std::size_t stride =
            (std::size_t(width) * std::size_t(format.BitsPerPixel() / 8) + 3) & ~std::size_t(3);
        // The padding can make the buffer the tighter limit: at that width it holds 262144 rows,
        // though BandPixels would allow 349525.
        const std::size_t rows =
            pack ? std::min({std::size_t(inside.Height()), buffer.size() / stride,
                             std::size_t(BandPixels / width)})
                 : 0;
        for (std::size_t y = 0; y < rows; ++y)
            pack(pixels.Data + (std::size_t(inside.Top) + y) * std::size_t(pixels.Stride) +
                     std::size_t(inside.Left),
                 width, format, buffer.data() + y * stride);
        band.Data = buffer.data();
        band.Width = width;
        band.Rows = int(rows);
        band.Stride = int(stride);
        band.Order = order;
    }
    band.Area.Bottom = inside.Top + band.Rows;
    return band;
}

}  // namespace vcl::platform::x11
