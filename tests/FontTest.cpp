// Finding faces: the named family when it is installed, a sans-serif substitute when it is not,
// and a face found in the background is the one handed out later.
#include <gtest/gtest.h>

#include "vcl/Graphics.h"

namespace {

using namespace vcl;

std::string FileName(const TFontFace& face) {
    return face.Origin().substr(face.Origin().rfind('/') + 1);
}

TEST(Fonts, NamedFamilyOrASansSerifSubstitute) {
    struct {
        TFont Font;
        const char* File;
    } cases[] = {
        {{"DejaVu Serif", -11}, "DejaVuSerif.ttf"},
        {{"dejavu serif", -11}, "DejaVuSerif.ttf"},  // family names ignore case
        {{"MS Sans Serif", -11}, "DejaVuSans.ttf"},  // not installed: the substitute
        {{"No Such Family", -11}, "DejaVuSans.ttf"},
        {{"DejaVu Sans", -11, clBlack, 1, fsBold}, "DejaVuSans-Bold.ttf"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileName(TFontFace::For(c.Font)), c.File) << c.Font.Name;
}

TEST(Fonts, HeightsInPixels) {
    // A negative height is the em: DejaVu Sans rises 0.93 em and falls 0.24 em.
    const TFontFace& em = TFontFace::For({"DejaVu Sans", -11});
    EXPECT_EQ(em.Ascent(), 11);
    EXPECT_EQ(em.Descent(), 3);
    // A positive height is the whole line: the largest em whose line fits, so within a pixel.
    for (int h : {13, 14, 20, 30}) {
        int line = TFontFace::For({"DejaVu Sans", h}).LineHeight();
        EXPECT_LE(line, h);
        EXPECT_GE(line, h - 1);
    }
    EXPECT_GT(em.Glyph(U'X').Advance, 5);
    EXPECT_EQ(em.TextWidth("XX"), 2 * em.Glyph(U'X').Advance);
}

TEST(Fonts, APrefetchedFaceIsTheOneHandedOut) {
    TFont font{"DejaVu Sans Mono", -12};
    TFontFace::Prefetch(font);
    TFontFace::Prefetch(font);  // a second request joins the first
    const TFontFace& face = TFontFace::For(font);
    EXPECT_EQ(FileName(face), "DejaVuSansMono.ttf");
    EXPECT_EQ(&TFontFace::For(font), &face);
}

TEST(Text, Utf8DecodingReplacesMalformedSequences) {
    EXPECT_EQ(DecodeUtf8("X\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), U"X\u00E9\u20AC\U0001F600");
    EXPECT_EQ(DecodeUtf8("\xC3"), U"\uFFFD");    // cut short
    EXPECT_EQ(DecodeUtf8("\x80Y"), U"\uFFFDY");  // a stray continuation byte
    EXPECT_EQ(DecodeUtf8("\xE2\x28\xA1"), U"\uFFFD(\uFFFD");
}

}  // namespace
