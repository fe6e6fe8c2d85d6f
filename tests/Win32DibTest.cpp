// The copy of the layer's pixels into the Windows backend's DIB: only what lies inside both
// images is read or written, whatever the area asked for, with the layer's rows at any stride.
#include <gtest/gtest.h>

#include <vector>

#include "vcl/platform/win32/Dib.h"

namespace {

using namespace vcl;
using namespace vcl::platform;

constexpr std::uint32_t untouched = 0xDEADBEEF;

// A source whose every pixel tells where it is (row * 1000 + column), in rows `stride` apart,
// inside a block guarded on both sides.
struct TSource {
    std::vector<std::uint32_t> Block;
    TPixels Pixels;
    TSource(int width, int height, int stride)
        : Block(std::size_t(stride) * height + 64, untouched) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Block[32 + std::size_t(y) * stride + x] = y * 1000 + x;
        Pixels = {Block.data() + 32, width, height, stride};
    }
};

TEST(Win32Dib, CopiesOnlyWhatLiesInsideBothImages) {
    struct {
        const char* Name;
        int SourceWidth, SourceHeight, Stride;
        int DibWidth, DibHeight;
        TRect Area, Copied;
    } rows[] = {
        {"a small area at an offset", 10, 8, 10, 10, 8, {3, 2, 7, 5}, {3, 2, 7, 5}},
        {"the whole image", 10, 8, 10, 10, 8, {0, 0, 10, 8}, {0, 0, 10, 8}},
        {"rows with padding", 10, 8, 16, 10, 8, {1, 1, 10, 8}, {1, 1, 10, 8}},
        {"an area past the buffer", 10, 8, 10, 10, 8, {5, 5, 40, 30}, {5, 5, 10, 8}},
        {"an area before it", 10, 8, 10, 10, 8, {-5, -3, 4, 2}, {0, 0, 4, 2}},
        {"a buffer larger than the DIB", 20, 16, 20, 10, 8, {0, 0, 20, 16}, {0, 0, 10, 8}},
        {"a DIB larger than the buffer", 6, 4, 6, 10, 8, {0, 0, 10, 8}, {0, 0, 6, 4}},
        {"a stride shorter than the width", 10, 8, 6, 10, 8, {0, 0, 10, 8}, {0, 0, 6, 8}},
        {"nothing in common", 10, 8, 10, 10, 8, {12, 0, 20, 8}, {}},
        {"an empty area", 10, 8, 10, 10, 8, {4, 4, 4, 6}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TSource source(r.SourceWidth, r.SourceHeight, r.Stride);
        std::vector<std::uint32_t> dib(std::size_t(r.DibWidth) * r.DibHeight + 64, untouched);
        std::uint32_t* bits = dib.data() + 32;
        const TRect copied = win32::CopyArea(source.Pixels, r.Area, bits, r.DibWidth, r.DibHeight);
        EXPECT_EQ(copied.IsEmpty(), r.Copied.IsEmpty());
        if (!r.Copied.IsEmpty()) {
            EXPECT_EQ(copied.Left, r.Copied.Left);
            EXPECT_EQ(copied.Top, r.Copied.Top);
            EXPECT_EQ(copied.Right, r.Copied.Right);
            EXPECT_EQ(copied.Bottom, r.Copied.Bottom);
        }
        for (std::size_t i = 0; i < 32; ++i) {  // nothing written before or after the DIB
            EXPECT_EQ(dib[i], untouched);
            EXPECT_EQ(dib[dib.size() - 1 - i], untouched);
        }
        for (int y = 0; y < r.DibHeight; ++y)
            for (int x = 0; x < r.DibWidth; ++x) {
                const std::uint32_t want =
                    r.Copied.Contains(x, y) ? std::uint32_t(y * 1000 + x) : untouched;
                ASSERT_EQ(bits[std::size_t(y) * r.DibWidth + x], want) << x << ", " << y;
            }
    }
}

TEST(Win32Dib, NoImageWithoutPixels) {
    std::uint32_t bits[4] = {untouched, untouched, untouched, untouched};
    EXPECT_TRUE(win32::CopyArea({nullptr, 2, 2, 2}, {0, 0, 2, 2}, bits, 2, 2).IsEmpty());
    TSource source(2, 2, 2);
    EXPECT_TRUE(win32::CopyArea(source.Pixels, {0, 0, 2, 2}, nullptr, 2, 2).IsEmpty());
    EXPECT_EQ(bits[0], untouched);
}

// Sizes the system's 32-bit arithmetic could wrap are refused before it sees them: 32768 x 32769
// is 4 GiB and a little, 128 KiB in 32 bits.
TEST(Win32Dib, ImpossibleSizesAreRefused) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    struct {
        int Width, Height;
        bool Made;
    } rows[] = {
        {1, 1, true},    {246, 248, true},      {0, 10, false},        {10, 0, false},
        {-1, 10, false}, {32768, 32769, false}, {65535, 65535, false},
    };
    for (const auto& r : rows) {
        std::uint32_t* bits = reinterpret_cast<std::uint32_t*>(1);
        HBITMAP dib = win32::CreateDib32(dc, r.Width, r.Height, bits);
        EXPECT_EQ(dib != nullptr, r.Made) << r.Width << " x " << r.Height;
        EXPECT_EQ(bits != nullptr, r.Made) << r.Width << " x " << r.Height;
        if (dib) {
            bits[std::size_t(r.Width) * r.Height - 1] = 1;  // the last pixel is there
            DeleteObject(dib);
        }
    }
    DeleteDC(dc);
}

}  // namespace
