// The form at the densities desktops offer (100 % to 200 %): the layout's relations, the random
// range, the bar rules at both ends of each bar, the invariant over a random run of presses, and
// rescaling in place when the desktop's density changes.
#include <gtest/gtest.h>

#include <random>

#include "Support.h"
#include "vcl/Scaling.h"

namespace {

using namespace vcl;

const int densities[] = {96, 120, 144, 168, 192};

// Round half up, as the form scales positions.
int Scaled(int v, int ppi) { return (v * ppi + 48) / 96; }

// The main form on a display of `ppi`, FormCreate run with `seed`, shown.
struct TDense : test::TRunningForm<TForm1> {
    explicit TDense(int ppi, std::uint64_t seed = 42) : TRunningForm(ppi) {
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

TEST(Density, TheLayoutsRelationsHoldAtEveryDensity) {
    for (int ppi : densities) {
        SCOPED_TRACE("at " + std::to_string(ppi) + " pixels per inch");
        TDense d(ppi);
        TForm1& f = d.f();
        const int square = 20 * ppi / 96;
        EXPECT_EQ(f.PixelsPerInch, ppi);
        EXPECT_EQ(f.ClientWidth(), Scaled(246, ppi));
        EXPECT_EQ(f.ClientHeight(), Scaled(248, ppi));
        EXPECT_EQ(d.window->Width, f.ClientWidth());
        EXPECT_EQ(f.Font().Height, -Scaled(11, ppi));
        // The bars line up with the field, the top bar one pixel longer, the right bar as high.
        EXPECT_EQ(f.pnlTopBar->Left(), f.pnlBig->Left());
        EXPECT_EQ(f.pnlRightBar->Top(), f.pnlBig->Top());
        EXPECT_EQ(f.pnlTopBar->Width(), f.pnlBig->Width() + 1);
        EXPECT_EQ(f.pnlRightBar->Height(), f.pnlBig->Height());
        EXPECT_EQ(f.pnlBig->Width(), 200 * ppi / 96);
        // Thumbs and squares one size; the right thumb fills its bar's width.
        for (TPanel* p : {f.pnlRed, f.pnlGreen, f.pnlTop, f.pnlRight}) {
            EXPECT_EQ(p->Width(), square) << p->Name();
            EXPECT_EQ(p->Height(), square) << p->Name();
        }
        EXPECT_EQ(f.pnlRightBar->Width(), square);
        EXPECT_EQ(f.pnlTopBar->Height(), 17 * ppi / 96);
#if !defined(GLIDEBOX_SYSTEM_TEXT)
        // The caption is drawn in a face of the scaled size, not a stretched bitmap. (The system's
        // text on Windows takes the nearest size a raster font has.)
        EXPECT_NEAR(TFontFace::For(f.Font()).Ascent() * 96.0 / ppi,
                    TFontFace::For(TFont{}).Ascent(), 1.0);
#endif
        EXPECT_TRUE(d.Invariant());
    }
}

TEST(Density, TheRandomStartStaysInsideTheField) {
    for (int ppi : densities)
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
    for (int ppi : densities) {
        SCOPED_TRACE("at " + std::to_string(ppi) + " pixels per inch");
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
    for (int ppi : densities) {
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

TEST(Density, AChangeOfDensityRescalesInPlaceAndKeepsTheState) {
    TDense d(96);
    TForm1& f = d.f();
    d.PressOn(f.pnlRed, 2, 2);  // red selected, then driven somewhere
    d.PressOn(f.pnlTopBar, 150, 1);
    d.PressOn(f.pnlRightBar, 1, 199);
    int was = 96;
    for (int ppi : {144, 192, 120, 168, 96}) {
        SCOPED_TRACE("from " + std::to_string(was) + " to " + std::to_string(ppi));
        std::vector<std::pair<TPanel*, TPoint>> before;
        for (TPanel* p : {f.pnlRed, f.pnlGreen, f.pnlTop, f.pnlRight, f.pnlBig})
            before.push_back({p, {p->Left(), p->Top()}});
        d.window->ChangeDensity(ppi);
        d.Run();
        EXPECT_EQ(f.PixelsPerInch, ppi);
        for (auto [p, at] : before) {
            EXPECT_EQ(p->Left(), ScalePosition(at.X, was, ppi)) << p->Name();
            EXPECT_EQ(p->Top(), ScalePosition(at.Y, was, ppi)) << p->Name();
        }
        EXPECT_EQ(f.pnlRed->Caption(), "X");
        EXPECT_EQ(f.pnlGreen->Caption(), "");
        EXPECT_EQ(f.pnlTopBar->Width(), f.pnlBig->Width() + 1);
        EXPECT_EQ(d.window->RequestedSizes.back(), std::pair(Scaled(246, ppi), Scaled(248, ppi)));
        EXPECT_EQ(d.window->Width, Scaled(246, ppi));
        EXPECT_TRUE(d.Invariant());
        was = ppi;
    }
    // Back at 96, it is drawn exactly as a form that never left it.
    test::TGlidebox fresh;
    fresh.Place(f.pnlGreen->Left(), f.pnlGreen->Top(), f.pnlRed->Left(), f.pnlRed->Top(), true);
    EXPECT_EQ(d.window->Pixels, fresh.window->Pixels);
}

}  // namespace
