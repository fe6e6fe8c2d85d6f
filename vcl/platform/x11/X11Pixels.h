// The pixel formats of true-colour X visuals.
#pragma once

#include <cstdint>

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

}  // namespace vcl::platform::x11
