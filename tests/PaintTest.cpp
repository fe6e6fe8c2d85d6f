// Painting: the primitives' pixel contracts on tiny buffers, and the whole form pixel for pixel.
#include <gtest/gtest.h>

#include "Support.h"

namespace {

using namespace vcl;
using test::TGlidebox;

struct TTiny {
    TFramebuffer fb;
    explicit TTiny(int w, int h) { fb.SetSize(w, h, clBlack); }
    TCanvas Canvas(TRect clip = {0, 0, 100, 100}) { return TCanvas(fb.Pixels(), clip); }
    std::string Row(int y) const {  // one letter a pixel: . black, # white, other letters below
        std::string s;
        for (int x = 0; x < fb.Width(); ++x) {
            TColor c = fb.Pixel(x, y);
            s += c == clBlack   ? '.'
                 : c == clWhite ? '#'
                 : c == clRed   ? 'r'
                 : c == clLime  ? 'g'
                 : c == clGray  ? 'y'
                                : '?';
        }
        return s;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int y = 0; y < fb.Height(); ++y) rows.push_back(Row(y));
        return rows;
    }
};

// The window's icon is decoded once its first frame is out, and offered once: neither a resize
// nor a change of scale offers it again.
TEST(WindowIcon, IsOfferedOnceAfterTheFirstFrame) {
    for (int scale : {120, 240}) {
        TGlidebox g(42, true, scale);
        EXPECT_EQ(g.window->PresentsBeforeIcon, 1) << scale;
        EXPECT_EQ(g.window->Icon.Width, 32);  // the program's icon has no larger image
        EXPECT_EQ(g.window->Icon.Argb.size(), 32u * 32u);
        g.window->Resize(300, 300);
        g.window->ChangeScale(180);
        g.Run();
        EXPECT_GT(g.window->Presents.size(), 1u);
        EXPECT_EQ(g.window->PresentsBeforeIcon, 1) << scale;
    }
}

TEST(Canvas, FillRectIsHalfOpenAndClipped) {
    struct {
        TRect Fill, Clip;
        std::vector<std::string> Expected;
    } cases[] = {
        {{1, 1, 1, 3}, {0, 0, 4, 4}, {"....", "....", "....", "...."}},    // zero width
        {{1, 1, 2, 2}, {0, 0, 4, 4}, {"....", ".#..", "....", "...."}},    // one pixel
        {{1, 1, 3, 3}, {0, 0, 4, 4}, {"....", ".##.", ".##.", "...."}},    // two by two
        {{-5, -5, 9, 9}, {0, 0, 4, 4}, {"####", "####", "####", "####"}},  // beyond the buffer
        {{0, 0, 4, 4}, {1, 2, 3, 3}, {"....", "....", ".##.", "...."}},    // clip
        {{3, 0, 1, 4}, {0, 0, 4, 4}, {"....", "....", "....", "...."}},    // inverted
    };
    for (const auto& c : cases) {
        TTiny t(4, 4);
        t.Canvas(c.Clip).FillRect(c.Fill, clWhite);
        EXPECT_EQ(t.Rows(), c.Expected);
    }
}

TEST(Canvas, FrameEdgesAndCorners) {
    // Top white, left lime, bottom red, right gray: the later edge owns a shared corner.
    const TBevelColors colours{clWhite, clLime, clRed, clGray};
    struct {
        int Size;
        std::vector<std::string> Expected;
    } cases[] = {
        {1, {"y"}},
        {2, {"gy", "ry"}},
        {3, {"g#y", "g.y", "rry"}},
        {4, {"g##y", "g..y", "g..y", "rrry"}},
    };
    for (const auto& c : cases) {
        TTiny t(c.Size, c.Size);
        t.Canvas().Frame({0, 0, c.Size, c.Size}, colours);
        EXPECT_EQ(t.Rows(), c.Expected) << c.Size;
    }
}

TEST(Canvas, ChildCanvasMovesTheOriginAndShrinksTheClip) {
    TTiny t(6, 4);
    TCanvas parent = t.Canvas({1, 0, 6, 4});
    TCanvas child = parent.Child({0, 1, 4, 3});  // clipped on the left by the parent's clip
    child.FillRect({0, 0, 10, 10}, clWhite);
    EXPECT_EQ(t.Rows(), (std::vector<std::string>{"......", ".###..", ".###..", "......"}));
    TCanvas grandchild = child.Child({2, 1, 9, 9});  // corner at (2, 2), clipped to the child
    grandchild.FillRect({0, 0, 1, 1}, clRed);
    EXPECT_EQ(t.Row(2), ".#r#..");
}

// A face of solid blocks: each glyph is a 3 x 4 block of full coverage standing on the baseline,
// advancing 3; ascent 4, descent 1.
class TBlockFace : public platform::IFontFace {
public:
    int Ascent() const override { return 4; }
    int Descent() const override { return 1; }
    std::string Origin() const override { return "blocks"; }
    TGlyph Glyph(char32_t) const override {
        return {3, 4, 0, 4, 3, std::vector<std::uint8_t>(12, 255)};
    }
};

TEST(Canvas, TextIsCentredWithTheOddPixelToTheRightAndBottom) {
    TFontFace face(std::make_unique<TBlockFace>());
    struct {
        TRect Area;
        std::vector<std::string> Expected;
    } cases[] = {
        // Slack 5 across (3 wide in 8) and 2 down (line 5 in 7): 2 pixels left, 1 above.
        {{0, 0, 8, 7},
         {"........", "..###...", "..###...", "..###...", "..###...", "........", "........"}},
        // Slack 4 across and 1 down: 2 left, none above.
        {{0, 0, 7, 6}, {"..###..", "..###..", "..###..", "..###..", ".......", "......."}},
        // Negative slack (text wider than the area) goes left and up by half, rounded down.
        {{1, 1, 3, 4}, {"###", "###", "###", "###"}},
    };
    for (const auto& c : cases) {
        TTiny t(std::max(c.Area.Right, int(c.Expected[0].size())), int(c.Expected.size()));
        t.Canvas().TextCentred(c.Area, "X", face, clWhite);
        EXPECT_EQ(t.Rows(), c.Expected) << c.Area.Right << "x" << c.Area.Bottom;
    }
}

// --- The form --------------------------------------------------------------------------------

// Edges of the panel with outer rectangle `r` (form client coordinates) on screen `s`, except
// where `covered` (a child) lies over them.
void ExpectBevel(const test::TScriptedWindow& s, TRect r, TColor fill, TRect covered = {}) {
    auto expect = [&](int x, int y, TColor c) {
        if (!covered.Contains(x, y)) {
            EXPECT_EQ(s.Pixel(x, y), c) << x << "," << y;
        }
    };
    for (int x = r.Left; x < r.Right - 1; ++x) expect(x, r.Top, clBtnHighlight);
    for (int y = r.Top; y < r.Bottom - 1; ++y) expect(r.Left, y, clBtnHighlight);
    for (int x = r.Left; x < r.Right; ++x) expect(x, r.Bottom - 1, clBtnShadow);
    for (int y = r.Top; y < r.Bottom; ++y) expect(r.Right - 1, y, clBtnShadow);
    expect(r.Left + 1, r.Top + 1, fill);
    expect(r.Right - 2, r.Bottom - 2, fill);
}

TEST(FormPaint, PanelsBevelsFillsAndClipping) {
    TGlidebox g;
    g.Place(30, 40, 150, 120);
    const test::TScriptedWindow& s = *g.window;
    ASSERT_EQ(s.Width, 246);
    ASSERT_EQ(s.Height, 248);

    ExpectBevel(s, Bounds(8, 32, 200, 200), clWhite);                                 // field
    ExpectBevel(s, Bounds(216, 32, 20, 200), clWhite, Bounds(216, 32 + 40, 20, 20));  // right bar
    ExpectBevel(s, Bounds(8 + 150, 32 + 120, 20, 20), clRed);                         // red square
    ExpectBevel(s, Bounds(8 + 30, 32 + 40, 20, 20), clLime);  // green square
    ExpectBevel(s, Bounds(216, 32 + 40, 20, 20), clGray);     // right thumb
    EXPECT_EQ(s.Pixel(0, 0), clBtnFace);
    EXPECT_EQ(s.Pixel(245, 247), clBtnFace);
    EXPECT_EQ(s.Pixel(212, 100), clBtnFace);  // between the field and the right bar

    // The top thumb shows its upper 17 rows only: its bottom edge falls outside the bar.
    const int thumbX = 8 + 30;
    EXPECT_EQ(s.Pixel(thumbX, 8), clBtnHighlight);
    EXPECT_EQ(s.Pixel(thumbX + 1, 8 + 16), clGray);  // the bar's last row, inside the thumb
    EXPECT_EQ(s.Pixel(thumbX + 19, 8 + 16), clBtnShadow);
    for (int y = 8 + 17; y < 8 + 20; ++y) EXPECT_EQ(s.Pixel(thumbX + 5, y), clBtnFace) << y;
    // The bar's own bottom bevel shows beside the thumb, not under it.
    EXPECT_EQ(s.Pixel(thumbX - 1, 8 + 16), clBtnShadow);
    EXPECT_EQ(s.Pixel(thumbX + 5, 8 + 16), clGray);
}

TEST(FormPaint, GreenLiesAboveRedWhereTheyOverlap) {
    TGlidebox g;
    g.Place(30, 40, 40, 50);
    const test::TScriptedWindow& s = *g.window;
    EXPECT_EQ(s.Pixel(8 + 45, 32 + 55), clLime);       // inside both
    EXPECT_EQ(s.Pixel(8 + 49, 32 + 59), clBtnShadow);  // green's bottom-right corner over red
    EXPECT_EQ(s.Pixel(8 + 55, 32 + 65), clRed);        // red alone
}

TEST(FormPaint, CaptionIsCentredByItsAdvanceAndLineHeight) {
    TGlidebox g;
    g.Place(30, 40, 150, 120);
    const TFontFace& face = TFontFace::For(g.form->Font());
    const TGlyph& x = face.Glyph(U'X');
    // Inner area of green: 18 x 18 at form (39, 73).
    const int innerLeft = 8 + 30 + 1, innerTop = 32 + 40 + 1;
    const int pen = innerLeft + (18 - x.Advance) / 2;
    const int baseline = innerTop + (18 - face.LineHeight()) / 2 + face.Ascent();
    TRect ink{1000, 1000, -1, -1};
    for (int py = innerTop; py < innerTop + 18; ++py)
        for (int px = innerLeft; px < innerLeft + 18; ++px)
            if (g.window->Pixel(px, py) != clLime) ink = ink.Union(Bounds(px, py, 1, 1));
    ASSERT_FALSE(ink.IsEmpty()) << "no caption drawn";
    EXPECT_EQ(ink.Left, pen + x.Left);
    EXPECT_EQ(ink.Top, baseline - x.Top);
    EXPECT_EQ(ink.Width(), x.Width);
    EXPECT_EQ(ink.Height(), x.Height);
    // The ink is the caption's colour (black) blended into the square's lime: red and blue stay 0.
    int darkest = 255;
    for (int py = ink.Top; py < ink.Bottom; ++py)
        for (int px = ink.Left; px < ink.Right; ++px) {
            TColor p = g.window->Pixel(px, py);
            EXPECT_EQ(p & 0xff00ffu, 0u);
            darkest = std::min(darkest, GreenOf(p));
        }
    EXPECT_LT(darkest, 64);
}

TEST(FormPaint, GoldenImages) {
    struct {
        const char* Name;
        int GreenLeft, GreenTop, RedLeft, RedTop;
        bool RedSelected;
    } cases[] = {
        {"form-overlap", 30, 40, 40, 50, false},
        {"form-edges-red-selected", 179, 179, 0, 0, true},
    };
    for (const auto& c : cases) {
        TGlidebox g;
        g.Place(c.GreenLeft, c.GreenTop, c.RedLeft, c.RedTop, c.RedSelected);
        EXPECT_TRUE(test::MatchesGolden(test::TImage::Of(*g.window), c.Name, *g.form));
    }
}

TEST(FormPaint, HidingAndShowingAPanelRepaintsIt) {
    TGlidebox g;
    g.Place(30, 40, 150, 120);
    const TRect red = Bounds(8 + 150, 32 + 120, 20, 20);
    g.form->pnlRed->SetVisible(false);
    g.Run();
    EXPECT_EQ(g.window->Pixel(red.Left + 5, red.Top + 5), clWhite);
    g.window->Presents.clear();
    g.form->pnlRed->SetVisible(true);
    g.Run();
    EXPECT_EQ(g.window->Pixel(red.Left + 5, red.Top + 5), clRed);
    ASSERT_EQ(g.window->Presents.size(), 1u);
    EXPECT_EQ(g.window->Presents[0], red);
}

TEST(FormPaint, AnEmptyCaptionShowsOnlyBevelAndColour) {
    TGlidebox g;
    g.Place(30, 40, 150, 120);
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 19; ++x) ASSERT_EQ(g.window->Pixel(8 + 150 + x, 32 + 120 + y), clRed);
}

}  // namespace
