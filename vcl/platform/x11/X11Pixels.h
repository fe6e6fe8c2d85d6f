// The pixel formats of true-colour X visuals, and the packing of the layer's pixels into them.
// Nothing here speaks to a display: the window sends what PackBand returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vcl/platform/Platform.h"

namespace vcl::platform::x11 {

// How the display stores a pixel of the visual the windows use, and the conversion from the
// layer's 0x00RRGGBB. The layer's own layout (32 bits, 8 per channel) is sent as it stands.
class TPixelFormat {
public:
    TPixelFormat() = default;
    TPixelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask,
                 int bitsPerPixel)
        : bitsPerPixel_(bitsPerPixel) {
        Channel(redMask, red_);
        Channel(greenMask, green_);
        Channel(blueMask, blue_);
        native_ =
            bitsPerPixel == 32 && redMask == 0xff0000 && greenMask == 0xff00 && blueMask == 0xff;
    }
    bool Native() const { return native_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    std::uint32_t Convert(std::uint32_t p) const {
        return red_[p >> 16 & 0xff] | green_[p >> 8 & 0xff] | blue_[p & 0xff];
    }

private:
    // Each 8-bit level, scaled to the channel's width (rounding to nearest) and put in place.
    static void Channel(unsigned long mask, std::uint32_t (&levels)[256]) {
        int shift = 0, bits = 0;
        while (mask && !(mask >> shift & 1)) ++shift;
        while (mask >> (shift + bits) & 1) ++bits;
        const std::uint32_t top = bits ? (1u << bits) - 1 : 0;
        for (std::uint32_t v = 0; v < 256; ++v) levels[v] = ((v * top + 127) / 255) << shift;
    }
    std::uint32_t red_[256] = {}, green_[256] = {}, blue_[256] = {};
    int bitsPerPixel_ = 32;
    bool native_ = true;
};

// Which byte of a pixel of 16 or 32 bits comes first in memory.
enum class TByteOrder { LsbFirst, MsbFirst };
// This machine's own, in which the layer's pixels lie.
TByteOrder HostByteOrder();

// Rows of an image to send as one Z-format image: Width x Rows pixels of the format's bits from
// Data, rows Stride bytes apart (a multiple of 4), in Order. Its column X goes to the window's
// Area.Left, row 0 to Area.Top; the Area's width and height are what is sent.
struct TBand {
    const std::uint8_t* Data = nullptr;
    int Width = 0, Rows = 0, Stride = 0, X = 0;
    TByteOrder Order = TByteOrder::LsbFirst;
    TRect Area;
};

// The most pixels of one band. Xlib computes an image's offsets in 32 bits, so one image of a
// framebuffer of 2 GiB or more would be sent from the wrong place; a band is a few megabytes.
constexpr int BandPixels = 1 << 20;

// The size of the buffer that bands of `format` are converted into: none for the layer's own
// format, whose bands are its rows.
std::size_t BandBytes(const TPixelFormat& format);

// The first band of `area` of `pixels`: its top rows, as many as a band holds. In the layer's own
// format the band is the layer's whole rows (borrowed, in this machine's byte order); otherwise
// the area's pixels are converted into `buffer` (of at least BandBytes(format)) in `order`, and
// nothing else of it is written. `area` must lie inside the pixels (checked in debug builds);
// whatever of it does not is left out. A band of no rows means that nothing is left to send.
TBand PackBand(const TPixels& pixels, const TRect& area, const TPixelFormat& format,
               TByteOrder order, std::span<std::uint8_t> buffer);

}  // namespace vcl::platform::x11
