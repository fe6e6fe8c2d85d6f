/*
 * Turns the bytes of an .ico file into one ARGB image. It picks a directory entry by its width,
 * checks the bitmap header the entry points to, works out where the palette, colour rows and mask
 * rows start, and then converts pixel by pixel. Reads go through TReader, which throws when a
 * range leaves the data, so a bad offset in the file ends in an Exception.
 */
#include "vcl/Icon.h"

#include <cstdlib>

namespace vcl {

namespace {

class TReader {
public:
    explicit TReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint32_t U8(std::size_t at) const { return Need(at, 1), data_[at]; }
    // Values are little-endian; the comma operator makes the range check run before the bytes are
    // read.
    std::uint32_t U16(std::size_t at) const { return Need(at, 2), data_[at] | data_[at + 1] << 8; }
    std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
    void Need(std::size_t at, std::size_t n) const {
        // Comparing n with what is left avoids the sum at + n, which could wrap; the first test
        // keeps the subtraction from going below zero.
        if (at > data_.size() || n > data_.size() - at) throw Exception("icon: file is truncated");
    }

private:
    std::span<const std::uint8_t> data_;
};

}  // namespace

platform::TIconImage DecodeIcon(std::span<const std::uint8_t> ico, int wanted) {
    TReader r(ico);
    if (r.U16(0) != 0 || r.U16(2) != 1) throw Exception("icon: not an .ico file");
    std::uint32_t count = r.U16(4);
    if (count == 0) throw Exception("icon: no images");
    std::size_t best = 0;
    int bestDistance = 1 << 30;
    for (std::uint32_t i = 0; i < count; ++i) {
        int size = int(r.U8(6 + 16 * i));
        // A width byte of 0 means 256. Only the width is compared, and on a tie the earlier entry
        // stays: for 32 wanted, 16 listed before 48 gives 16.
        int distance = std::abs((size ? size : 256) - wanted);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = 6 + 16 * i;
        }
    }
    const std::size_t at = r.U32(best + 12);
    if (r.U32(at) == 0x474e5089) throw Exception("icon: PNG-compressed images are not supported");
    const std::uint32_t headerSize = r.U32(at);
    if (headerSize < 40) throw Exception("icon: unsupported bitmap header");
    r.Need(at, headerSize);
    const int width = int(r.U32(at + 4));
    const int height = int(r.U32(at + 8)) / 2;  // the XOR image and the mask, stacked
    const int bits = int(r.U16(at + 14));
    if (r.U32(at + 16) != 0) throw Exception("icon: compressed bitmaps are not supported");
    // Also rejects header values that turned negative in the casts, and keeps the stride and size
    // products below small.
    if (width <= 0 || height <= 0 || width > 256 || height > 256)
        throw Exception("icon: bad image size");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        throw Exception("icon: unsupported depth of " + std::to_string(bits) + " bits");

    // A colour count of 0 means the full palette, so 16 entries at 4 bits.
    std::uint32_t colours = bits <= 8 ? (r.U32(at + 32) ? r.U32(at + 32) : 1u << bits) : 0;
    if (bits <= 8 && colours > 1u << bits) throw Exception("icon: palette too large for the depth");
    const std::size_t palette = at + headerSize;
    const std::size_t xorAt = palette + 4 * colours;
    // Rows are padded to 4 bytes: 15 pixels at 24 bits take 45 bytes and a stride of 48.
    const std::size_t xorStride = (std::size_t(width) * bits + 31) / 32 * 4;
    const std::size_t maskAt = xorAt + xorStride * height;
    const std::size_t maskStride = (std::size_t(width) + 31) / 32 * 4;
    r.Need(xorAt, xorStride * height);
    // A 32-bit image says in its alpha channel what is transparent, unless that is zero
    // throughout (an image from before alpha channels): then, like the others, its mask does.
    bool useMask = bits != 32;
    if (!useMask) {
        useMask = true;
        for (int y = 0; y < height && useMask; ++y)
            for (int x = 0; x < width && useMask; ++x)
                useMask = r.U8(xorAt + xorStride * std::size_t(y) + 4 * std::size_t(x) + 3) == 0;
    }
    // Checked only when the mask is used, so an image with alpha may come without one.
    if (useMask) r.Need(maskAt, maskStride * height);

    platform::TIconImage image{width, height,
                               std::vector<std::uint32_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        const std::size_t row = xorAt + xorStride * std::size_t(height - 1 - y);  // bottom up
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb;
            if (bits <= 8) {
                // The leftmost pixel sits in the high bits: at 4 bits, x = 3 starts at bit 12,
                // which is byte 1 with a shift of 0.
                std::size_t bit = std::size_t(x) * bits;
                std::uint32_t index =
                    r.U8(row + bit / 8) >> (8 - bits - bit % 8) & ((1u << bits) - 1);
                // A palette may be shorter than the depth allows; a larger index would read pixel
                // data as a colour.
                if (index >= colours) throw Exception("icon: colour index out of range");
                argb = 0xff000000u | (r.U32(palette + 4 * index) & 0xffffff);
            } else if (bits == 24) {
                std::size_t p = row + 3 * std::size_t(x);
                argb = 0xff000000u | r.U8(p + 2) << 16 | r.U8(p + 1) << 8 | r.U8(p);
            } else {
                argb = r.U32(row + 4 * std::size_t(x)) | (useMask ? 0xff000000u : 0);
            }
            if (useMask) {
                std::size_t m =
                    maskAt + maskStride * std::size_t(height - 1 - y) + std::size_t(x) / 8;
                if (r.U8(m) >> (7 - x % 8) & 1) argb = 0;  // masked out: transparent
            }
            image.Argb[std::size_t(y) * width + x] = argb;
        }
    }
    return image;
}

}  // namespace vcl
