// The application icon: the file decodes to the intended picture, and bad files are refused.
#include <gtest/gtest.h>

#include <fstream>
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
