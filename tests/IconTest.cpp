// The icon decoder: each depth decodes to the right colours and transparency, the application
// icon to the intended picture, and bad files are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>

#include "Support.h"
#include "vcl/Icon.h"
#include "vcl/Resources.h"

namespace {

using namespace vcl;

std::vector<std::uint8_t> IconFile() {
    std::ifstream in(std::string(GLIDEBOX_SOURCE_DIR) + "/res/MAINICON.ico", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An .ico file of one image, written out byte by byte: the directory, the bitmap header, then
// the palette (padded with black to the depth's full count when `colours` is 0), the XOR image
// and the AND mask, their rows bottom up and each padded to four bytes by the caller.
std::vector<std::uint8_t> TinyIcon(int width, int height, int bits, std::uint32_t colours,
                                   const std::vector<std::uint8_t>& palette,
                                   const std::vector<std::uint8_t>& pixels,
                                   const std::vector<std::uint8_t>& mask) {
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) {
        for (int i = 0; i < 2; ++i) out.push_back(std::uint8_t(v >> 8 * i));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> 8 * i));
    };
    std::vector<std::uint8_t> table = palette;
    if (bits <= 8 && colours == 0) table.resize(std::size_t(4) << bits);
    const std::uint32_t imageSize = std::uint32_t(40 + table.size() + pixels.size() + mask.size());
    u16(0), u16(1), u16(1);  // an icon of one image
    out.push_back(std::uint8_t(width)), out.push_back(std::uint8_t(height));
    out.push_back(0), out.push_back(0), u16(1), u16(std::uint32_t(bits));
    u32(imageSize), u32(6 + 16);                                         // where the image lies
    u32(40), u32(std::uint32_t(width)), u32(std::uint32_t(2 * height));  // the XOR and AND images
    u16(1), u16(std::uint32_t(bits)), u32(0), u32(0), u32(0), u32(0), u32(colours), u32(0);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

TEST(Icon, EachDepthDecodesToItsColoursAndMask) {
    // Palette entries and 24/32-bit pixels are stored blue, green, red (then alpha or a spare
    // byte); rows run bottom up. The AND mask makes a pixel transparent except at 32 bits, where
    // the alpha channel says it unless it is zero throughout.
    struct {
        const char* Name;
        struct {
            int Width, Height, Bits;
            std::uint32_t Colours;  // the header's count of palette entries; 0: the depth's all
        } Image;
        std::vector<std::uint8_t> Palette, Pixels, Mask;
        std::vector<std::uint32_t> Argb;  // top down
    } cases[] = {
        {"1 bit",
         {3, 2, 1, 0},
         {0xff, 0x00, 0x00, 0x00, /**/ 0x00, 0x80, 0xff, 0x00},  // blue, orange
         {0b1010'0000, 0, 0, 0, /**/ 0b0110'0000, 0, 0, 0},      // bottom row 1 0 1, top 0 1 1
         {0b0010'0000, 0, 0, 0, /**/ 0, 0, 0, 0},                // the bottom row's last: masked
         {0xff0000ff, 0xffff8000, 0xffff8000, /**/ 0xffff8000, 0xff0000ff, 0}},
        {"4 bits, high nibble first",
         {3, 2, 4, 0},
         {0x80, 0x00, 0x00, 0x00, /**/ 0x00, 0x80, 0x80, 0x00, /**/ 0xc0, 0xc0, 0xc0, 0x00},
         {0x01, 0x20, 0, 0, /**/ 0x21, 0x00, 0, 0},  // bottom 0 1 2, top 2 1 0
         {0, 0, 0, 0, /**/ 0, 0, 0, 0},
         {0xffc0c0c0, 0xff808000, 0xff000080, /**/ 0xff000080, 0xff808000, 0xffc0c0c0}},
        {"8 bits, a palette of 3",
         {3, 2, 8, 3},
         {0x56, 0x34, 0x12, 0x00, /**/ 0xef, 0xcd, 0xab, 0x00, /**/ 0x7f, 0xff, 0x00, 0x00},
         {2, 0, 1, 0, /**/ 1, 2, 0, 0},            // bottom 2 0 1, top 1 2 0
         {0b1000'0000, 0, 0, 0, /**/ 0, 0, 0, 0},  // the bottom row's first: masked
         {0xffabcdef, 0xff00ff7f, 0xff123456, /**/ 0, 0xff123456, 0xffabcdef}},
        {"24 bits",
         {3, 2, 24, 0},
         {},
         {0x01, 0x02, 0x03, 0x10, 0x20, 0x30, 0xaa, 0xbb, 0xcc, 0, 0, 0,   // bottom
          0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0, 0, 0},  // top: blue green red
         {0b0100'0000, 0, 0, 0, /**/ 0, 0, 0, 0},  // the bottom row's middle: masked
         {0xff0000ff, 0xff00ff00, 0xffff0000, /**/ 0xff030201, 0, 0xffccbbaa}},
        {"32 bits: the alpha channel, not the mask",
         {2, 2, 32, 0},
         {},
         {0x10, 0x20, 0x30, 0x80, 0x00, 0x00, 0xff, 0xff,   // bottom: half-transparent, red
          0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0xff},  // top: clear blue, green
         {0b1100'0000, 0, 0, 0, /**/ 0b0100'0000, 0, 0, 0},
         {0x000000ff, 0xff00ff00, /**/ 0x80302010, 0xffff0000}},
        {"32 bits without alpha: the mask",
         {2, 2, 32, 0},
         {},
         {0x10, 0x20, 0x30, 0x00, 0x00, 0x00, 0xff, 0x00,   // bottom
          0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00},  // top
         {0b0100'0000, 0, 0, 0, /**/ 0b1000'0000, 0, 0, 0},
         {0, 0xff00ff00, /**/ 0xff302010, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto& [width, height, bits, colours] = c.Image;
        platform::TIconImage icon =
            DecodeIcon(TinyIcon(width, height, bits, colours, c.Palette, c.Pixels, c.Mask));
        EXPECT_EQ(icon.Width, width);
        EXPECT_EQ(icon.Height, height);
        EXPECT_EQ(icon.Argb, c.Argb);
    }
}

TEST(Icon, TheEmbeddedIconIsTheFileIn32x32With16Colours) {
    std::vector<std::uint8_t> file = IconFile();
    const TResource* r = FindProgramResource("MAINICON");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(std::vector<std::uint8_t>(r->Data, r->Data + r->Size), file);
    EXPECT_EQ(file[6], 32);           // width
    EXPECT_EQ(file[7], 32);           // height
    EXPECT_EQ(file[8], 16);           // colours
    EXPECT_EQ(file[6 + 16 + 14], 4);  // bits per pixel

    platform::TIconImage icon = DecodeIcon(file);
    ASSERT_EQ(icon.Width, 32);
    ASSERT_EQ(icon.Height, 32);
    auto at = [&](int x, int y) { return icon.Argb[std::size_t(y) * 32 + x]; };
    EXPECT_EQ(at(5, 20), 0xffffffffu);   // the white field
    EXPECT_EQ(at(18, 21), 0xffff0000u);  // the red square
    EXPECT_EQ(at(9, 12), 0xff00ff00u);   // the green square
    EXPECT_EQ(at(10, 3), 0xff808080u);   // the top thumb
    EXPECT_EQ(at(28, 14), 0xff808080u);  // the right thumb
    EXPECT_EQ(at(1, 1), 0xffc0c0c0u);    // the window's face
    EXPECT_EQ(at(31, 31), 0xff000000u);  // the frame's dark corner
}

TEST(Icon, BrokenFilesAreRefusedWithAReason) {
    std::vector<std::uint8_t> good = IconFile();
    struct {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Error;
    } cases[] = {
        {"empty", {}, "icon: file is truncated"},
        {"not an icon", {'G', 'I', 'F', '8', '9', 'a'}, "icon: not an .ico file"},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 200),
         "icon: file is truncated"},
        {"no images", {0, 0, 1, 0, 0, 0}, "icon: no images"},
        {"more colours than the depth has", TinyIcon(1, 1, 1, 3, {}, {0, 0, 0, 0}, {0, 0, 0, 0}),
         "icon: palette too large for the depth"},
        {"a pixel naming a colour past its palette",
         TinyIcon(1, 1, 8, 2, std::vector<std::uint8_t>(8, 0x40), {5, 0, 0, 0}, {0, 0, 0, 0}),
         "icon: colour index out of range"},
        {"a 32-bit image without alpha, nor its mask", TinyIcon(1, 1, 32, 0, {}, {0, 0, 0, 0}, {}),
         "icon: file is truncated"},
        {"the older, shorter bitmap header",
         [] {
             std::vector<std::uint8_t> file = TinyIcon(1, 1, 24, 0, {}, {0, 0, 0, 0}, {0, 0, 0, 0});
             file[22] = 12;
             return file;
         }(),
         "icon: unsupported bitmap header"},
    };
    for (auto& c : cases) {
        try {
            DecodeIcon(c.Bytes);
            ADD_FAILURE() << c.Name;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Error) << c.Name;
        }
    }
    std::vector<std::uint8_t> deep = good;
    deep[22 + 14] = 16;  // a depth the decoder does not know
    EXPECT_THROW(DecodeIcon(deep), Exception);
}

TEST(Icon, TheMaskMakesPixelsTransparent) {
    std::vector<std::uint8_t> file = IconFile();
    // The mask follows the 16-colour palette and the 32 rows of 16 bytes; its last row is the
    // picture's top row. Mask out the top-left pixel.
    std::size_t mask = 22 + 40 + 64 + 32 * 16;
    file[mask + 31 * 4] |= 0x80;
    platform::TIconImage icon = DecodeIcon(file);
    EXPECT_EQ(icon.Argb[0], 0u);
    EXPECT_EQ(icon.Argb[1], 0xff808080u);
}

}  // namespace
