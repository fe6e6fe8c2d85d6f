// The X11 backend's pixel code on buffers made by hand: each true-colour format's colours, and
// the bytes of the bands that an area at an offset of the layer's pixels is sent in.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "vcl/platform/x11/X11Pixels.h"

namespace {

using namespace vcl;
using namespace vcl::platform;
using x11::TByteOrder;
using x11::TPixelFormat;

TEST(X11Pixels, TheLayersColoursInEachTrueColourFormat) {
    struct {
        const char* Name;
        TPixelFormat Format;
        bool Native;
        std::uint32_t White, Red, Lime, Gray, BtnFace;
    } cases[] = {
        {"24 bits",
         {0xff0000, 0xff00, 0xff, 32},
         true,
         0xffffff,
         0xff0000,
         0xff00,
         0x808080,
         0xf0f0f0},
        {"24 bits, blue first",
         {0xff, 0xff00, 0xff0000, 32},
         false,
         0xffffff,
         0xff,
         0xff00,
         0x808080,
         0xf0f0f0},
        // 5-6-5: 128 is 15.5/31 (rounds to 16) and 31.6/63 (32); 240 is 29.2 and 59.3.
        {"16 bits", {0xf800, 0x7e0, 0x1f, 16}, false, 0xffff, 0xf800, 0x7e0, 0x8410, 0xef7d},
        {"15 bits", {0x7c00, 0x3e0, 0x1f, 16}, false, 0x7fff, 0x7c00, 0x3e0, 0x4210, 0x77bd},
        // 10 bits a channel: 128 is 513.5/1023 (514), 240 is 962.8 (963).
        {"30 bits",
         {0x3ff00000, 0xffc00, 0x3ff, 32},
         false,
         0x3fffffff,
         0x3ff00000,
         0xffc00,
         514u << 20 | 514u << 10 | 514u,
         963u << 20 | 963u << 10 | 963u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Format.Native(), c.Native) << c.Name;
        EXPECT_EQ(c.Format.Convert(clWhite), c.White) << c.Name;
        EXPECT_EQ(c.Format.Convert(clRed), c.Red) << c.Name;
        EXPECT_EQ(c.Format.Convert(clLime), c.Lime) << c.Name;
        EXPECT_EQ(c.Format.Convert(clGray), c.Gray) << c.Name;
        EXPECT_EQ(c.Format.Convert(clBtnFace), c.BtnFace) << c.Name;
        EXPECT_EQ(c.Format.Convert(clBlack), 0u) << c.Name;
    }
}

// A buffer of 6 x 4 pixels, rows 7 apart, whose area (2, 1)-(5, 3) holds red, lime and blue above
// white, grey and 0x123456; every other pixel is 0xa5a5a5.
constexpr TRect areaAt21 = {2, 1, 5, 3};
struct TLayerPixels {
    std::vector<std::uint32_t> Data = std::vector<std::uint32_t>(7 * 4, 0xa5a5a5);
    TLayerPixels() {
        const std::uint32_t area[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x808080, 0x123456};
        for (int i = 0; i < 6; ++i)
            Data[std::size_t(1 + i / 3) * 7 + 2 + std::size_t(i % 3)] = area[i];
    }
    TPixels Pixels() { return {Data.data(), 6, 4, 7}; }
};

// What a band wrote into its buffer, which was filled with 0xaa before.
std::vector<std::uint8_t> Written(const x11::TBand& band) {
    return {band.Data, band.Data + std::size_t(band.Stride) * std::size_t(band.Rows)};
}

// Each format's band of the area: rows padded to 4 bytes (the padding left as it was), pixels in
// the server's byte order. 3-3-2 of 8 bits is what Xvfb offers at depth 8: red lowest.
TEST(X11Pixels, AnAreaAtAnOffsetIsPackedIntoTheVisualsFormat) {
    constexpr std::uint8_t __ = 0xaa;
    struct {
        const char* Name;
        TPixelFormat Format;
        TByteOrder Order;
        int Stride;
        std::vector<std::uint8_t> Bytes;
    } cases[] = {
        {"8 bits",
         {0x7, 0x38, 0xc0, 8},
         TByteOrder::LsbFirst,
         4,
         {0x07, 0x38, 0xc0, __, /**/ 0xff, 0xa4, 0x48, __}},
        {"15 bits",
         {0x7c00, 0x3e0, 0x1f, 16},
         TByteOrder::LsbFirst,
         8,
         {0x00, 0x7c, 0xe0, 0x03, 0x1f, 0x00, __, __, /**/
          0xff, 0x7f, 0x10, 0x42, 0xca, 0x08, __, __}},
        {"16 bits",
         {0xf800, 0x7e0, 0x1f, 16},
         TByteOrder::LsbFirst,
         8,
         {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, __, __, /**/
          0xff, 0xff, 0x10, 0x84, 0xaa, 0x11, __, __}},
        {"16 bits, most significant byte first",
         {0xf800, 0x7e0, 0x1f, 16},
         TByteOrder::MsbFirst,
         8,
         {0xf8, 0x00, 0x07, 0xe0, 0x00, 0x1f, __, __, /**/
          0xff, 0xff, 0x84, 0x10, 0x11, 0xaa, __, __}},
        {"24 bits, blue first",
         {0xff, 0xff00, 0xff0000, 32},
         TByteOrder::LsbFirst,
         12,
         {0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, /**/
          0xff, 0xff, 0xff, 0x00, 0x80, 0x80, 0x80, 0x00, 0x12, 0x34, 0x56, 0x00}},
        {"30 bits",
         {0x3ff00000, 0xffc00, 0x3ff, 32},
         TByteOrder::LsbFirst,
         12,
         {0x00, 0x00, 0xf0, 0x3f, 0x00, 0xfc, 0x0f, 0x00, 0xff, 0x03, 0x00, 0x00, /**/
          0xff, 0xff, 0xff, 0x3f, 0x02, 0x0a, 0x28, 0x20, 0x59, 0x45, 0x83, 0x04}},
        {"30 bits, most significant byte first",
         {0x3ff00000, 0xffc00, 0x3ff, 32},
         TByteOrder::MsbFirst,
         12,
         {0x3f, 0xf0, 0x00, 0x00, 0x00, 0x0f, 0xfc, 0x00, 0x00, 0x00, 0x03, 0xff, /**/
          0x3f, 0xff, 0xff, 0xff, 0x20, 0x28, 0x0a, 0x02, 0x04, 0x83, 0x45, 0x59}},
    };
    for (const auto& c : cases) {
        TLayerPixels layer;
        std::vector<std::uint8_t> buffer(x11::BandBytes(c.Format), 0xaa);
        x11::TBand band = x11::PackBand(layer.Pixels(), areaAt21, c.Format, c.Order, buffer);
        EXPECT_EQ(band.Data, buffer.data()) << c.Name;
        EXPECT_EQ(band.Width, 3) << c.Name;
        EXPECT_EQ(band.Rows, 2) << c.Name;
        EXPECT_EQ(band.Stride, c.Stride) << c.Name;
        EXPECT_EQ(band.X, 0) << c.Name;
        EXPECT_EQ(band.Order, c.Order) << c.Name;
        EXPECT_EQ(band.Area, areaAt21) << c.Name;
        EXPECT_EQ(Written(band), c.Bytes) << c.Name;
        EXPECT_TRUE(std::all_of(buffer.begin() + long(c.Bytes.size()), buffer.end(),
                                [](std::uint8_t b) { return b == 0xaa; }))
            << c.Name << ": written beyond the band";
    }
}

// In the layer's own format a band is the layer's rows themselves: whole rows from the area's
// first, sent from the area's column.
TEST(X11Pixels, TheLayersOwnFormatIsSentFromItsRows) {
    TLayerPixels layer;
    const TPixelFormat native(0xff0000, 0xff00, 0xff, 32);
    EXPECT_EQ(x11::BandBytes(native), 0u);
    x11::TBand band = x11::PackBand(layer.Pixels(), areaAt21, native, TByteOrder::MsbFirst, {});
    EXPECT_EQ(band.Data, reinterpret_cast<const std::uint8_t*>(layer.Data.data() + 7));
    EXPECT_EQ(band.Width, 6);
    EXPECT_EQ(band.Rows, 2);
    EXPECT_EQ(band.Stride, 28);
    EXPECT_EQ(band.X, 2);
    EXPECT_EQ(band.Order, x11::HostByteOrder());
    EXPECT_EQ(band.Area, areaAt21);
}

// An area is sent in bands of at most BandPixels pixels, and of what the buffer holds; the next
// band starts where the last ended.
TEST(X11Pixels, AnAreaIsSentInBandsThatTheBufferHolds) {
    TLayerPixels layer;
    const TPixelFormat rgb565(0xf800, 0x7e0, 0x1f, 16);
    std::vector<std::uint8_t> oneRow(11, 0xaa);  // a row of the area is 8 bytes with padding
    x11::TBand first =
        x11::PackBand(layer.Pixels(), areaAt21, rgb565, TByteOrder::LsbFirst, oneRow);
    EXPECT_EQ(first.Rows, 1);
    EXPECT_EQ(first.Area, (TRect{2, 1, 5, 2}));
    EXPECT_EQ(Written(first),
              (std::vector<std::uint8_t>{0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0xaa, 0xaa}));
    x11::TBand second =
        x11::PackBand(layer.Pixels(), {2, 2, 5, 3}, rgb565, TByteOrder::LsbFirst, oneRow);
    EXPECT_EQ(second.Area, (TRect{2, 2, 5, 3}));
    EXPECT_EQ(Written(second),
              (std::vector<std::uint8_t>{0xff, 0xff, 0x10, 0x84, 0xaa, 0x11, 0xaa, 0xaa}));
    x11::TBand none = x11::PackBand(layer.Pixels(), areaAt21, rgb565, TByteOrder::LsbFirst,
                                    std::span<std::uint8_t>(oneRow).first(7));
    EXPECT_EQ(none.Rows, 0) << "a buffer shorter than a row holds no band";

    // 2048 x 600: 512 rows make a band, in either format.
    std::vector<std::uint32_t> wide(std::size_t(2048) * 600, 0x123456);
    const TPixels pixels{wide.data(), 2048, 600, 2048};
    std::vector<std::uint8_t> buffer(x11::BandBytes(rgb565));
    for (const TPixelFormat& format : {rgb565, TPixelFormat(0xff0000, 0xff00, 0xff, 32)}) {
        x11::TBand band =
            x11::PackBand(pixels, {0, 0, 2048, 600}, format, TByteOrder::LsbFirst, buffer);
        EXPECT_EQ(band.Rows, 512);
        EXPECT_EQ(band.Area, (TRect{0, 0, 2048, 512}));
    }
}

// Present never reads outside the layer's pixels: an area that reaches beyond them is a fault of
// the caller (stopped in debug builds), and otherwise only what lies inside is sent.
TEST(X11PixelsDeathTest, AnAreaBeyondThePixelsIsNotRead) {
    TLayerPixels layer;
    const TPixelFormat rgb565(0xf800, 0x7e0, 0x1f, 16);
    std::vector<std::uint8_t> buffer(x11::BandBytes(rgb565), 0xaa);
    const TRect beyond = {2, 1, 9, 3};  // three columns past the right edge
#ifdef NDEBUG
    x11::TBand band = x11::PackBand(layer.Pixels(), beyond, rgb565, TByteOrder::LsbFirst, buffer);
    EXPECT_EQ(band.Area, (TRect{2, 1, 6, 3}));
    EXPECT_EQ(band.Width, 4);
    EXPECT_EQ(Written(band),
              (std::vector<std::uint8_t>{0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0x34, 0xa5, 0xff, 0xff,
                                         0x10, 0x84, 0xaa, 0x11, 0x34, 0xa5}));
    for (TRect outside : {TRect{6, 0, 8, 2}, TRect{0, 4, 6, 5}, TRect{-3, -2, -1, 0}})
        EXPECT_EQ(x11::PackBand(layer.Pixels(), outside, rgb565, TByteOrder::LsbFirst, buffer).Rows,
                  0);
#else
    EXPECT_DEATH(x11::PackBand(layer.Pixels(), beyond, rgb565, TByteOrder::LsbFirst, buffer),
                 "lies inside");
#endif
}

}  // namespace
