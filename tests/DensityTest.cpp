// The form at the scales desktops offer (100 % to 200 %, in 120ths): the layout's relations, the
// random range, the bar rules at both ends of each bar, the invariant over a random run of
// presses, and rescaling in place when the desktop's scale changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "Support.h"
#include "vcl/Scaling.h"

namespace {

using namespace vcl;

const int scales[] = {120, 132, 150, 180, 210, 240};

// Round half up, as the form scales positions.
int Scaled(int v, int scale) { return (v * scale + 60) / 120; }

// The main form on a display of `scale`, FormCreate run with `seed`, shown.
struct TDense : test::TRunningForm<TForm1> {
    explicit TDense(int scale, std::uint64_t seed = 42) : TRunningForm(scale) {
        test::TFixedSeed fixed(seed);
        Create();
    }
    TForm1& f() { return *form; }
    TPanel* Selected() { return f().pnlRed->Caption() == "X" ? f().pnlRed : f().pnlGreen; }
    // A press at (x, y) of `panel`'s own coordinates, as a real button event.
    void PressOn(TPanel* panel, int x, int y, platform::TButton b = platform::TButton::Left) {
        TPoint at = TPoint{x, y} + panel->OffsetIn(form);
        window->Click(at.X, at.Y, b);
        Run();
    }
    ::testing::AssertionResult Invariant() {
        TPanel* s = Selected();
        if (f().pnlTop->Left() != s->Left() || f().pnlRight->Top() != s->Top())
            return ::testing::AssertionFailure()
                   << "thumbs at " << f().pnlTop->Left() << "," << f().pnlRight->Top()
                   << ", square at " << s->Left() << "," << s->Top();
        if (s->Left() < 0 || s->Top() < 0 || s->Left() + s->Width() > f().pnlBig->Width() ||
            s->Top() + s->Height() > f().pnlBig->Height())
            return ::testing::AssertionFailure()
                   << "the square at " << s->Left() << "," << s->Top() << " leaves the field";
        return ::testing::AssertionSuccess();
    }
};

TEST(Density, TheLayoutsRelationsHoldAtEveryScale) {
    for (int ppi : scales) {
        SCOPED_TRACE("at a scale of " + std::to_string(ppi) + "/120");
        TDense d(ppi);
        TForm1& f = d.f();
        const int square = 20 * ppi / 120;
        EXPECT_EQ(f.Scale(), ppi);
        EXPECT_EQ(f.PixelsPerInch, (96 * ppi + 60) / 120);
        EXPECT_EQ(f.ClientWidth(), Scaled(246, ppi));
        EXPECT_EQ(f.ClientHeight(), Scaled(248, ppi));
        EXPECT_EQ(d.window->Width, f.ClientWidth());
        EXPECT_EQ(f.Font().Height, -Scaled(11, ppi));
        // The bars line up with the field, the top bar one pixel longer, the right bar as high.
        EXPECT_EQ(f.pnlTopBar->Left(), f.pnlBig->Left());
        EXPECT_EQ(f.pnlRightBar->Top(), f.pnlBig->Top());
        EXPECT_EQ(f.pnlTopBar->Width(), f.pnlBig->Width() + 1);
        EXPECT_EQ(f.pnlRightBar->Height(), f.pnlBig->Height());
        EXPECT_EQ(f.pnlBig->Width(), 200 * ppi / 120);
        // Thumbs and squares one size; the right thumb fills its bar's width.
        for (TPanel* p : {f.pnlRed, f.pnlGreen, f.pnlTop, f.pnlRight}) {
            EXPECT_EQ(p->Width(), square) << p->Name();
            EXPECT_EQ(p->Height(), square) << p->Name();
        }
        EXPECT_EQ(f.pnlRightBar->Width(), square);
        EXPECT_EQ(f.pnlTopBar->Height(), 17 * ppi / 120);
        // The caption is drawn in a face of the scaled size, not a stretched bitmap, also where
        // the system's raster face has no cell of that size.
        EXPECT_NEAR(TFontFace::For(f.Font()).Ascent() * 120.0 / ppi,
                    TFontFace::For(TFont{}).Ascent(), 1.0);
        EXPECT_TRUE(d.Invariant());
        // The form's own scroll bars are as thick as the scale makes them.
        d.window->Resize(100, 100);
        d.Run();
        EXPECT_EQ(f.VertScrollBar().Rect().Width(), 17 * ppi / 120);
        EXPECT_EQ(f.HorzScrollBar().Rect().Height(), 17 * ppi / 120);
    }
}

TEST(Density, TheRandomStartStaysInsideTheField) {
    for (int ppi : scales)
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            TDense d(ppi, seed);
            for (TPanel* p : {d.f().pnlGreen, d.f().pnlRed}) {
                ASSERT_GE(p->Left(), 0);
                ASSERT_LT(p->Left(), 9 * p->Width());
                ASSERT_LE(p->Left() + p->Width(), d.f().pnlBig->Width()) << ppi;
                ASSERT_LE(p->Top() + p->Height(), d.f().pnlBig->Height()) << ppi;
            }
            ASSERT_TRUE(d.Invariant());
        }
}

TEST(Density, PressesAtBothEndsOfEachBar) {
    for (int ppi : scales) {
        SCOPED_TRACE("at a scale of " + std::to_string(ppi) + "/120");
        TDense d(ppi);
        TForm1& f = d.f();
        const int s = f.pnlTop->Width();
        for (bool red : {false, true}) {
            if (red) d.PressOn(f.pnlRed, 2, 2);
            d.PressOn(f.pnlTopBar, f.pnlTopBar->Width() - 1, 1, platform::TButton::Middle);
            EXPECT_EQ(f.pnlTop->Left(), f.pnlTopBar->Width() - 1 - s);
            EXPECT_EQ(d.Selected()->Left() + s, f.pnlBig->Width());  // at the field's far edge
            d.PressOn(f.pnlTopBar, 0, 1);
            EXPECT_EQ(d.Selected()->Left(), 0);
            d.PressOn(f.pnlRightBar, 1, f.pnlRightBar->Height() - 1, platform::TButton::Right);
            EXPECT_EQ(f.pnlRight->Top(), f.pnlRightBar->Height() - 1 - s);
            EXPECT_EQ(d.Selected()->Top() + s + 1, f.pnlBig->Height());
            d.PressOn(f.pnlRightBar, 1, 0);
            EXPECT_EQ(d.Selected()->Top(), 0);
            EXPECT_EQ(d.Selected(), red ? f.pnlRed : f.pnlGreen);
            EXPECT_TRUE(d.Invariant());
        }
    }
}

TEST(Density, TheInvariantHoldsOverARandomRunOfPresses) {
    std::mt19937 rng(96);
    for (int ppi : scales) {
        TDense d(ppi, std::uint64_t(ppi));
        TForm1& f = d.f();
        for (int step = 0; step < 1500; ++step) {
            int x = std::uniform_int_distribution<int>(0, f.ClientWidth() - 1)(rng);
            int y = std::uniform_int_distribution<int>(0, f.ClientHeight() - 1)(rng);
            auto b = platform::TButton(std::uniform_int_distribution<int>(0, 2)(rng));
            d.window->Click(x, y, b);
            d.Run();
            ASSERT_TRUE(d.Invariant()) << ppi << " step " << step;
        }
    }
}

// The selected square's caption as drawn: the box and the number of its inner area's pixels
// that are not the square's colour.
struct TInk {
    TRect Box;
    int Pixels = 0;
};
TInk CaptionInk(TDense& d) {
    TPanel* square = d.Selected();
    const TPoint at = square->OffsetIn(d.form);
    TInk ink;
    for (int y = 1; y < square->Height() - 1; ++y)
        for (int x = 1; x < square->Width() - 1; ++x) {
            const int px = at.X + x, py = at.Y + y;
            if (d.window->Pixels[std::size_t(py) * d.window->Width + px] == square->Color())
                continue;
            ++ink.Pixels;
            ink.Box = ink.Box.Union(Bounds(x, y, 1, 1));
        }
    return ink;
}

// The caption's "X" is as much larger as the display is denser: at 150 % and at 200 % it is drawn
// bigger than at the size before.
TEST(Density, TheCaptionsInkGrowsWithTheScale) {
    TInk before;
    for (int scale : {120, 180, 240}) {
        TDense d(scale);
        const TInk ink = CaptionInk(d);
        std::printf("caption ink at %d ppi: %dx%d box, %d pixels\n", 96 * scale / 120,
                    ink.Box.Width(), ink.Box.Height(), ink.Pixels);
        test::WritePpm(test::TImage::Of(*d.window),
                       test::ShotPath("caption-" + std::to_string(96 * scale / 120)));
        EXPECT_GT(ink.Box.Height(), before.Box.Height()) << scale;
        EXPECT_GT(ink.Box.Width(), before.Box.Width()) << scale;
        EXPECT_GT(ink.Pixels, before.Pixels) << scale;
        before = ink;
    }
}

#if defined(GLIDEBOX_SYSTEM_TEXT)
// The system's raster "MS Sans Serif" draws the sizes it has, within a pixel, as in every dialog
// at 100 %; past its largest cell an outline face of the system takes over.
TEST(Density, TheRasterFaceDrawsTheSizesItHas) {
    struct {
        int Height;
        bool Raster;
    } cases[] = {{-11, true}, {-13, true}, {-17, true}, {-19, false}, {-22, false}, {-40, false}};
    for (auto c : cases) {
        TFont font;
        font.Height = c.Height;
        const TFontFace& face = TFontFace::For(font);
        EXPECT_EQ(face.Origin() == "MS Sans Serif", c.Raster) << c.Height << ": " << face.Origin();
        EXPECT_NEAR(face.Ascent(), -c.Height, 1) << c.Height;
    }
}
#endif

// What a start at `scale` shows with the squares at the same positions and the same selection.
std::vector<std::uint32_t> FreshStart(int scale, const TForm1& f) {
    test::TGlidebox fresh(42, true, scale);
    fresh.Place(f.pnlGreen->Left(), f.pnlGreen->Top(), f.pnlRed->Left(), f.pnlRed->Top(),
                f.pnlRed->Caption() == "X");
    return fresh.window->Pixels;
}

TEST(Density, AChangeOfScaleRescalesInPlaceAndKeepsTheState) {
    TDense d(120);
    TForm1& f = d.f();
    d.PressOn(f.pnlRed, 2, 2);  // red selected, then driven somewhere
    d.PressOn(f.pnlTopBar, 150, 1);
    d.PressOn(f.pnlRightBar, 1, 199);
    std::vector<std::pair<TPanel*, TPoint>> set;  // where the program put them, at 100 %
    for (TPanel* p : {f.pnlRed, f.pnlGreen, f.pnlTop, f.pnlRight, f.pnlBig})
        set.push_back({p, {p->Left(), p->Top()}});
    for (int scale : {180, 240, 150, 210, 132, 120}) {
        SCOPED_TRACE("to " + std::to_string(scale));
        d.window->ChangeScale(scale);
        d.Run();
        EXPECT_EQ(f.Scale(), scale);
        for (auto [p, at] : set) {  // from where they were set, not from the last rounding
            EXPECT_EQ(p->Left(), ScalePosition(at.X, 120, scale)) << p->Name();
            EXPECT_EQ(p->Top(), ScalePosition(at.Y, 120, scale)) << p->Name();
        }
        EXPECT_EQ(f.pnlRed->Caption(), "X");
        EXPECT_EQ(f.pnlGreen->Caption(), "");
        EXPECT_EQ(f.pnlTopBar->Width(), f.pnlBig->Width() + 1);
        EXPECT_EQ(d.window->RequestedSizes.back(),
                  std::pair(Scaled(246, scale), Scaled(248, scale)));
        EXPECT_EQ(d.window->Width, Scaled(246, scale));
        EXPECT_TRUE(d.Invariant());
        EXPECT_EQ(d.window->Pixels, FreshStart(scale, f));
    }
}

// Sequences of changes of scale, clicks and bar presses that once bent the layout: sizes taken
// from where the controls stood, far edges kept at their offset from a moved control, positions
// rounded again from an earlier rounding. Each ends where a start at the last scale would be.
TEST(Density, AnySequenceOfScalesEndsAsAStartAtTheLastOne) {
    enum TOp { Scale, ClickRed, ClickGreen, TopBarEnd, RightBarEnd, TopBarAt };
    struct TStep {
        TOp Op;
        int Value = 0;
    };
    struct {
        const char* What;
        int Start;
        std::vector<TStep> Steps;
    } cases[] = {
        {"the last row at 100 %, red, 300 %, green, the last row again",
         120,
         {{RightBarEnd}, {ClickRed}, {Scale, 360}, {ClickGreen}, {RightBarEnd}}},
        {"150 % and back with a move between",
         120,
         {{Scale, 180}, {TopBarAt, 100}, {RightBarEnd}, {Scale, 120}}},
        {"110 %, the square to the far right, then 100 %", 132, {{TopBarEnd}, {Scale, 120}}},
        {"99 %, the square to the far bottom right, then 100 %",
         119,
         {{TopBarEnd}, {RightBarEnd}, {Scale, 120}}},
        {"200 %, 156 % and back: the fixed panels never move",
         240,
         {{Scale, 188}, {TopBarAt, 30}, {Scale, 240}}},
        {"up and down with presses at every step",
         150,
         {{TopBarEnd},
          {Scale, 210},
          {ClickRed},
          {RightBarEnd},
          {Scale, 132},
          {TopBarAt, 7},
          {Scale, 300},
          {ClickGreen},
          {Scale, 125},
          {RightBarEnd},
          {TopBarEnd},
          {Scale, 180}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDense d(c.Start);
        TForm1& f = d.f();
        int scale = c.Start;
        for (const TStep& step : c.Steps) {
            switch (step.Op) {
                case Scale:
                    d.window->ChangeScale(scale = step.Value);
                    d.Run();
                    break;
                case ClickRed: d.PressOn(f.pnlRed, 1, 1); break;
                case ClickGreen: d.PressOn(f.pnlGreen, 1, 1); break;
                case TopBarEnd: d.PressOn(f.pnlTopBar, f.pnlTopBar->Width() - 1, 1); break;
                case RightBarEnd: d.PressOn(f.pnlRightBar, 1, f.pnlRightBar->Height() - 1); break;
                case TopBarAt: d.PressOn(f.pnlTopBar, step.Value, 1); break;
            }
            ASSERT_TRUE(d.Invariant());
        }
        TDense start(scale);
        for (TPanel* TForm1::*p : {&TForm1::pnlBig, &TForm1::pnlTopBar, &TForm1::pnlRightBar})
            EXPECT_EQ((f.*p)->BoundsRect(), (start.f().*p)->BoundsRect()) << (f.*p)->Name();
        for (TPanel* TForm1::*p :
             {&TForm1::pnlRed, &TForm1::pnlGreen, &TForm1::pnlTop, &TForm1::pnlRight}) {
            EXPECT_EQ((f.*p)->Width(), (start.f().*p)->Width()) << (f.*p)->Name();
            EXPECT_EQ((f.*p)->Height(), (start.f().*p)->Height()) << (f.*p)->Name();
        }
        EXPECT_EQ(d.window->Pixels, FreshStart(scale, f));
    }
}

// Below 30 % a square is a few pixels wide, so that the positions the program copies from one
// control to another (a thumb to its square) are roundings of finer ones: created there and then
// shown at a desktop's density, with a square clicked or not before, the thumbs still stand at the
// selected square. The first seed once put the top thumb a pixel right of green, at 26 % and then
// 100 %.
TEST(Density, CreatedBelowAThirdAndThenAtADesktopsDensityTheThumbsStayAtTheSquare) {
    std::vector<std::uint64_t> seeds{8319836601411923535u};
    for (std::uint64_t seed = 0; seed < 40; ++seed) seeds.push_back(seed);
    enum TClick { None, Red, Green };
    for (int start = 30; start <= 35; ++start)
        for (std::uint64_t seed : seeds)
            for (TClick click : {None, Red, Green})
                for (int to : {120, 144, 180, 240}) {
                    TDense d(start, seed);
                    if (click != None)
                        d.PressOn(click == Red ? d.f().pnlRed : d.f().pnlGreen, 0, 0);
                    d.window->ChangeScale(to);
                    d.Run();
                    ASSERT_TRUE(d.Invariant()) << "seed " << seed << " at " << start << ", clicked "
                                               << click << ", then " << to;
                }
}

// A scale no display reports changes nothing.
TEST(Density, AnImpossibleScaleLeavesTheFormAsItWas) {
    for (int scale : {0, -120, 29, 1201, 1 << 30}) {
        TDense d(120);
        const auto before = d.window->Pixels;
        const vcl::TRect field = d.f().pnlBig->BoundsRect();
        d.window->ChangeScale(scale);
        d.Run();
        EXPECT_EQ(d.f().Scale(), 120) << scale;
        EXPECT_EQ(d.f().pnlBig->BoundsRect(), field) << scale;
        EXPECT_EQ(d.window->Pixels, before) << scale;
    }
}

// Scales and font sizes are rounded as std::lround rounds, halves away from zero, up to the ends
// of long's range; beyond them and for NaN the result is LONG_MIN.
TEST(Rounding, HalvesAwayFromZeroAsLroundDoes) {
    constexpr long lowest = std::numeric_limits<long>::min();
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.49999999999999994,
                             -0.49999999999999994,
                             1e9 + 0.5,
                             -1e9 - 0.5,
                             150.0 * 120 / 96,
                             137.2,
                             -137.7};
    for (double v : values) EXPECT_EQ(RoundHalfAway(v), std::lround(v)) << v;
    const double wild[] = {std::nan(""),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           1e300,
                           -1e300,
                           -static_cast<double>(lowest)};
    for (double v : wild) EXPECT_EQ(RoundHalfAway(v), lowest) << v;
    EXPECT_EQ(RoundHalfAway(static_cast<double>(lowest)), lowest);
}

}  // namespace
