// The form's automatic scroll bars: when they show, how they look, how they scroll, and that the
// bars of the program still drive the squares while the form is scrolled.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Support.h"

namespace {

using namespace vcl;
using Btn = platform::TButton;
using P = TScrollBar::TPart;
using test::TGlidebox;

struct TScrolled : TGlidebox {
    TScrolled(int width, int height) {
        Place(40, 50, 100, 120);
        window->Resize(width, height);
        Run();
    }
    const TScrollBar& H() const { return form->HorzScrollBar(); }
    const TScrollBar& V() const { return form->VertScrollBar(); }
    // The centre of a part of a bar.
    std::pair<int, int> At(const TScrollBar& bar, P part) const {
        TRect r = bar.PartRect(part);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void Wheel(int notches, unsigned mods = 0) {
        platform::TEvent e;
        e.Kind = platform::TEventKind::Wheel;
        e.X = e.Y = 50;
        e.WheelY = notches;
        e.Modifiers = mods;
        window->Push(e);
        Run();
    }
};

TEST(AutoScroll, BarsShowExactlyWhenTheClientIsSmallerThanTheControls) {
    // The controls reach 236 x 232; a bar takes 17 pixels from the other direction.
    struct {
        int Width, Height;
        bool Horz, Vert;
    } cases[] = {
        {246, 248, false, false}, {236, 232, false, false}, {400, 300, false, false},
        {235, 249, true, false},  // too narrow, and the bottom bar still leaves 232 rows
        {235, 248, true, true},   // the bottom bar leaves 231 rows: the right bar follows
        {253, 231, false, true},  // too low, and the right bar still leaves 236 columns
        {252, 231, true, true},   // the right bar leaves 235 columns: the bottom bar follows
        {150, 150, true, true},   {236, 200, true, true},   {200, 300, true, false},
    };
    for (const auto& c : cases) {
        TScrolled s(c.Width, c.Height);
        EXPECT_EQ(s.H().Visible(), c.Horz) << c.Width << "x" << c.Height;
        EXPECT_EQ(s.V().Visible(), c.Vert) << c.Width << "x" << c.Height;
        TRect view = s.form->ViewRect();
        EXPECT_EQ(view.Width(), c.Width - (c.Vert ? 17 : 0));
        EXPECT_EQ(view.Height(), c.Height - (c.Horz ? 17 : 0));
    }
}

// The form's buffer is not filled when it is sized: its background, the bars and their corner
// must cover every pixel of each frame it presents (the headless window ends the process on an
// unpainted one), at every size and scale, and after a resize or a change of scale.
TEST(AutoScroll, EveryPresentedPixelIsPainted) {
    TFramebuffer::MarkUnpainted = true;
    auto painted = [](const headless::TScriptedWindow& w) {
        for (std::uint32_t p : w.Pixels)
            if (p == platform::UnpaintedPixel) return false;
        return !w.Pixels.empty();
    };
    struct {
        int Width, Height, Scale;
    } cases[] = {{246, 248, 120}, {235, 249, 120}, {253, 231, 120},
                 {150, 150, 120}, {150, 150, 180}, {400, 300, 240}};
    for (const auto& c : cases) {
        TGlidebox g(42, true, c.Scale);
        EXPECT_TRUE(painted(*g.window)) << "first frame, scale " << c.Scale;
        g.window->Resize(c.Width, c.Height);
        g.Run();
        EXPECT_TRUE(painted(*g.window)) << c.Width << "x" << c.Height << " at " << c.Scale;
    }
    TGlidebox g;
    g.window->ChangeScale(240);
    g.Run();
    EXPECT_TRUE(painted(*g.window)) << "after a change of scale";
}

TEST(AutoScroll, GoldenImagesOfTheScrolledForm) {
    struct {
        const char* Name;
        int Width, Height, Notches, ShiftNotches;
    } cases[] = {
        {"scrolled-150-top-left", 150, 150, 0, 0},
        {"scrolled-150-bottom-right", 150, 150, 10, 10},
        {"scrolled-200x260-horizontal-only", 200, 260, 0, 1},
    };
    for (const auto& c : cases) {
        TScrolled s(c.Width, c.Height);
        if (c.Notches) s.Wheel(c.Notches);
        if (c.ShiftNotches) s.Wheel(c.ShiftNotches, vcl::ssShift);
        EXPECT_TRUE(test::MatchesGolden(test::TImage::Of(*s.window), c.Name, *s.form));
    }
}

TEST(AutoScroll, ScrollingMovesTheViewNotThePanels) {
    TScrolled s(150, 150);
    s.Wheel(10);
    s.Wheel(10, vcl::ssShift);
    EXPECT_EQ(s.V().Position(), 232 - 133);
    EXPECT_EQ(s.H().Position(), 236 - 133);
    EXPECT_EQ(s.form->pnlBig->BoundsRect(), Bounds(8, 32, 200, 200));
    EXPECT_EQ(s.form->pnlRightBar->BoundsRect(), Bounds(216, 32, 20, 200));
    // Scrolled to the end, the right bar's bottom-right corner is the view's last pixel.
    EXPECT_EQ(s.window->Pixel(132, 132), clBtnShadow);
    EXPECT_EQ(s.window->Pixel(128, 128), clWhite);
    EXPECT_EQ(s.window->Pixel(104, 132), clBtnShadow);  // the field's corner, 103 and 99 back
    EXPECT_EQ(s.window->Pixel(110, 100), clBtnFace);    // between the field and the right bar
}

TEST(AutoScroll, GrowingTheWindowHidesTheBarsAndRestoresTheView) {
    TScrolled s(150, 150);
    s.Wheel(3);
    s.window->Resize(246, 248);
    s.Run();
    EXPECT_FALSE(s.H().Visible());
    EXPECT_FALSE(s.V().Visible());
    EXPECT_EQ(s.V().Position(), 0);
    TGlidebox fresh;
    fresh.Place(40, 50, 100, 120);
    EXPECT_EQ(s.window->Pixels, fresh.window->Pixels);
}

TEST(AutoScroll, ArrowsStepAndRepeatWhileHeld) {
    TScrolled s(150, 150);
    auto [x, y] = s.At(s.V(), P::MoreArrow);
    s.window->Press(x, y);
    s.Run();
    EXPECT_EQ(s.V().Position(), 8);
    s.window->ClockMs += 399;
    s.Run();
    EXPECT_EQ(s.V().Position(), 8) << "no repeat before the delay";
    s.window->ClockMs += 1;
    s.Run();
    EXPECT_EQ(s.V().Position(), 16);
    for (int i = 0; i < 3; ++i) {
        s.window->ClockMs += 50;
        s.Run();
    }
    EXPECT_EQ(s.V().Position(), 40);
    s.window->Release(x, y);
    s.Run();
    s.window->ClockMs += 500;
    s.Run();
    EXPECT_EQ(s.V().Position(), 40) << "released: no more steps";

    auto [lx, ly] = s.At(s.H(), P::LessArrow);
    auto [mx, my] = s.At(s.H(), P::MoreArrow);
    s.window->Click(mx, my);
    s.window->Click(mx, my);
    s.window->Click(lx, ly);
    s.Run();
    EXPECT_EQ(s.H().Position(), 8);
}

TEST(AutoScroll, TheTrackPagesUntilTheThumbReachesThePointer) {
    TScrolled s(150, 250);  // horizontal only: range 236 in a view of 150
    ASSERT_TRUE(s.H().Visible());
    ASSERT_FALSE(s.V().Visible());
    int x = s.H().Rect().Right - 20, y = s.H().Rect().Top + 8;
    s.window->Press(x, y);
    s.Run();
    EXPECT_EQ(s.H().Position(), 86) << "one page of 150, clamped to the end";
    s.window->Release(x, y);
    s.Run();

    s.window->Press(s.H().Rect().Left + 20, y);  // before the thumb: a page back
    s.Run();
    EXPECT_EQ(s.H().Position(), 0);
    s.window->Release(s.H().Rect().Left + 20, y);
    s.Run();
}

TEST(AutoScroll, DraggingTheThumbScrollsProportionally) {
    TScrolled s(150, 150);
    TRect thumb = s.V().PartRect(P::Thumb);
    int x = thumb.Left + 8, y = thumb.Top + 3;
    s.window->Press(x, y);
    s.window->Move(x, y + 10);
    s.Run();
    int room = (133 - 2 * 17) - thumb.Height();
    EXPECT_EQ(s.V().Position(), (10 * (232 - 133) + room / 2) / room);
    s.window->Move(x + 40, y + 500);  // far past the end, and off the bar: still dragging
    s.Run();
    EXPECT_EQ(s.V().Position(), 232 - 133);
    s.window->Release(x + 40, y + 500);
    s.window->Move(x, y);
    s.Run();
    EXPECT_EQ(s.V().Position(), 232 - 133) << "released: the thumb stays";
}

TEST(AutoScroll, TheWheelScrollsVerticallyAndWithShiftHorizontally) {
    TScrolled s(150, 150);
    s.Wheel(1);
    EXPECT_EQ(s.V().Position(), 24);
    s.Wheel(-2);
    EXPECT_EQ(s.V().Position(), 0);
    s.Wheel(2, vcl::ssShift);
    EXPECT_EQ(s.H().Position(), 48);
    EXPECT_EQ(s.V().Position(), 0);
}

TEST(AutoScroll, TheProgramsBarsStillDriveTheSquaresWhileScrolled) {
    TScrolled s(150, 150);
    s.Wheel(2, vcl::ssShift);  // 48 pixels to the right
    ASSERT_EQ(s.H().Position(), 48);
    s.window->Click(8 + 150 - 48, 8 + 8);  // the top bar at X = 150
    s.Run();
    EXPECT_EQ(s.form->pnlTop->Left(), 130);
    EXPECT_EQ(s.form->pnlGreen->Left(), 130);

    s.Wheel(10);                // to the bottom: 99 pixels down
    s.Wheel(10, vcl::ssShift);  // to the right end: 103 pixels
    ASSERT_EQ(s.V().Position(), 99);
    ASSERT_EQ(s.H().Position(), 103);
    s.window->Click(216 + 10 - 103, 32 + 190 - 99);  // the right bar at Y = 190
    s.Run();
    EXPECT_EQ(s.form->pnlRight->Top(), 170);
    EXPECT_EQ(s.form->pnlGreen->Top(), 170);

    s.window->Click(8 + 100 + 5 - 103, 32 + 120 + 5 - 99);  // the red square
    s.Run();
    EXPECT_EQ(s.form->pnlRed->Caption(), "X");
    EXPECT_EQ(s.form->pnlTop->Left(), 100);
    EXPECT_EQ(s.form->pnlRight->Top(), 120);
}

TEST(AutoScroll, PressesOnTheScrollBarsReachNoControl) {
    TScrolled s(150, 150);
    auto before = std::tuple(s.form->pnlGreen->Left(), s.form->pnlGreen->Top());
    for (Btn b : {Btn::Left, Btn::Right, Btn::Middle}) {
        s.window->Click(140, 60, b);  // the vertical bar's track over the field
        s.window->Click(60, 140, b);
    }
    s.Run();
    EXPECT_EQ(std::tuple(s.form->pnlGreen->Left(), s.form->pnlGreen->Top()), before);
    EXPECT_EQ(s.form->pnlGreen->Caption(), "X");
}

}  // namespace

namespace {

TEST(AutoScroll, AChordOverAScrollBarReachesNoControlBeneathIt) {
    TScrolled s(150, 150);
    s.window->Press(8 + 12, 16);  // the top bar, before its thumb: the thumb moves to 12
    s.Run();
    ASSERT_EQ(s.form->pnlTop->Left(), 12);
    // The top bar runs on under the vertical scroll bar; a chord there is the scroll bar's.
    s.window->Press(140, 16, Btn::Right);
    s.window->Release(140, 16, Btn::Right);
    s.window->Release(8 + 12, 16);
    s.Run();
    EXPECT_EQ(s.form->pnlTop->Left(), 12);
    EXPECT_EQ(s.V().Position(), 0);
}

}  // namespace

namespace {

// However the left button's press on a bar ends, nothing of it repeats afterwards: the form
// reports no timer due, so its loop waits for input again.
TEST(AutoScroll, ReleasingABarStopsItsRepeat) {
    enum TEnd { LeftUp, LeftUpOffTheBar, CaptureLost, RightUp };
    struct {
        bool Vertical;
        P Part;
        TEnd End;
        bool Repeating;  // after the end
    } cases[] = {
        {true, P::LessArrow, LeftUp, false},
        {true, P::MoreArrow, LeftUp, false},
        {true, P::LessTrack, LeftUp, false},
        {true, P::MoreTrack, LeftUp, false},
        {false, P::LessArrow, LeftUp, false},
        {false, P::MoreArrow, LeftUp, false},
        {false, P::LessTrack, LeftUp, false},
        {false, P::MoreTrack, LeftUp, false},
        {true, P::MoreArrow, LeftUpOffTheBar, false},
        {false, P::LessTrack, LeftUpOffTheBar, false},
        {true, P::LessArrow, CaptureLost, false},
        {false, P::MoreTrack, CaptureLost, false},
        {true, P::Thumb, LeftUp, false},
        {false, P::Thumb, CaptureLost, false},
        // Another button's release ends nothing: the left one still holds the part.
        {true, P::MoreArrow, RightUp, true},
    };
    for (const auto& c : cases) {
        TScrolled s(150, 150);
        s.Wheel(2);  // both bars 48 pixels in, so every part is there
        s.Wheel(2, vcl::ssShift);
        const TScrollBar& bar = c.Vertical ? s.V() : s.H();
        SCOPED_TRACE(std::string(c.Vertical ? "vertical" : "horizontal") + " part " +
                     std::to_string(int(c.Part)) + " end " + std::to_string(c.End));
        auto [x, y] = s.At(bar, c.Part);
        s.window->Press(x, y);
        s.Run();
        if (c.Part == P::Thumb)
            EXPECT_EQ(s.form->TimerDelayMs(), -1) << "a thumb does not repeat";
        else
            EXPECT_GT(s.form->TimerDelayMs(), 0) << "the repeat waits for its delay";
        switch (c.End) {
            case LeftUp: s.window->Release(x, y); break;
            case LeftUpOffTheBar: s.window->Release(40, 40); break;
            case RightUp:
                s.window->Press(x, y, Btn::Right);
                s.window->Release(x, y, Btn::Right);
                break;
            case CaptureLost: {
                platform::TEvent lost;
                lost.Kind = platform::TEventKind::CaptureLost;
                s.window->Push(lost);
                break;
            }
        }
        s.Run();
        const int position = bar.Position();
        if (c.Repeating) {
            EXPECT_GE(s.form->TimerDelayMs(), 0);
            continue;
        }
        EXPECT_EQ(s.form->TimerDelayMs(), -1);
        s.window->ClockMs += 1000;
        s.Run();
        EXPECT_EQ(bar.Position(), position);
        EXPECT_EQ(s.form->TimerDelayMs(), -1);
    }
}

// Pointer positions anywhere in the int range and any count of wheel notches scroll to an end:
// no arithmetic on them overflows (run under UBSan).
TEST(AutoScroll, PointerPositionsAndWheelCountsAtTheEndsOfTheIntRange) {
    constexpr int Min = std::numeric_limits<int>::min(), Max = std::numeric_limits<int>::max();
    struct {
        const char* Name;
        bool Vertical;
        bool Drag;  // the thumb dragged to (X, Y), or else the wheel turned by X, Y notches
        int X, Y;
        bool AtEnd;  // where the bar ends up: its end, or else its start
    } cases[] = {
        {"vertical thumb dragged far up", true, true, 140, Min, false},
        {"vertical thumb dragged far down", true, true, 140, Max, true},
        {"vertical thumb dragged beyond -2^30", true, true, Min, -(1 << 30) - 1, false},
        {"horizontal thumb dragged far left", false, true, Min, 140, false},
        {"horizontal thumb dragged far right", false, true, Max, Min, true},
        {"the wheel turned all the way down", true, false, 0, Max, true},
        {"the wheel turned all the way up", true, false, 0, Min, false},
        {"the horizontal wheel all the way left", false, false, Min, 0, false},
        {"the horizontal wheel all the way right", false, false, Max, 0, true},
    };
    for (const auto& c : cases) {
        TScrolled s(150, 150);
        s.Wheel(2);  // both bars part of the way along
        s.Wheel(2, vcl::ssShift);
        const TScrollBar& bar = c.Vertical ? s.V() : s.H();
        ASSERT_EQ(bar.Position(), 48);
        auto send = [&](platform::TEventKind kind, int x, int y) {
            platform::TEvent e;
            e.Kind = kind;
            e.X = x;
            e.Y = y;
            if (kind == platform::TEventKind::Wheel) {
                e.X = e.Y = 50;
                e.WheelX = x;
                e.WheelY = y;
            }
            s.form->Dispatch(e);  // as a backend would, with no scripted window in between
        };
        if (c.Drag) {
            auto [x, y] = s.At(bar, P::Thumb);
            send(platform::TEventKind::ButtonDown, x, y);
            send(platform::TEventKind::Motion, c.X, c.Y);
            send(platform::TEventKind::ButtonUp, c.X, c.Y);
        } else {
            send(platform::TEventKind::Wheel, c.X, c.Y);
        }
        s.Run();
        EXPECT_EQ(bar.Position(), c.AtEnd ? bar.MaxPosition() : 0) << c.Name;
    }
}

// The bars' thickness sets their breadth, the arrows' length and the least thumb, and the
// arrows' glyphs grow with it; bevels stay one pixel.
TEST(FormScrollBars, AnotherThicknessScalesTheBarsAndTheirParts) {
    struct {
        int Thickness, ArrowRows, MinThumb;
    } cases[] = {
        {17, 4, 8},    // the default
        {21, 4, 9},    // 125 %
        {34, 8, 16},   // 200 %
        {51, 12, 24},  // 300 %
    };
    for (const auto& c : cases) {
        const int t = c.Thickness;
        SCOPED_TRACE("thickness " + std::to_string(t));
        TFormScrollBars bars;
        int damaged = 0;
        bars.Damage = [&](const TRect&) { ++damaged; };
        EXPECT_EQ(bars.Thickness(), TScrollBar::DefaultThickness);
        bars.SetThickness(t);
        bars.Layout(10 * t, 10 * t, 20 * t, 20 * t, true);
        EXPECT_EQ(damaged, 1);
        EXPECT_EQ(bars.ViewRect(10 * t, 10 * t), (TRect{0, 0, 9 * t, 9 * t}));
        EXPECT_EQ(bars.Horz().Rect(), (TRect{0, 9 * t, 9 * t, 10 * t}));
        EXPECT_EQ(bars.Vert().Rect(), (TRect{9 * t, 0, 10 * t, 9 * t}));
        const TRect less = bars.Vert().PartRect(P::LessArrow);
        EXPECT_EQ(less, (TRect{9 * t, 0, 10 * t, t}));
        EXPECT_EQ(bars.Vert().PartRect(P::MoreArrow), (TRect{9 * t, 8 * t, 10 * t, 9 * t}));
        EXPECT_EQ(bars.Horz().PartRect(P::MoreArrow), (TRect{8 * t, 9 * t, 9 * t, 10 * t}));
        EXPECT_EQ(bars.Vert().PartAt(9 * t + t / 2, t - 1), P::LessArrow);
        EXPECT_NE(bars.Vert().PartAt(9 * t + t / 2, t), P::LessArrow);
        EXPECT_EQ(bars.Vert().MinThumb(), c.MinThumb);

        // The up arrow: a button with one-pixel bevels around a triangle of rows 1, 3, 5, ...
        TFramebuffer fb;
        fb.SetSize(10 * t, 10 * t, clRed);
        TCanvas canvas(fb.Pixels(), {0, 0, 10 * t, 10 * t});
        bars.Paint(canvas, 10 * t, 10 * t);
        EXPECT_EQ(fb.Pixel(less.Left, less.Top), cl3DLight);
        EXPECT_EQ(fb.Pixel(less.Left + 1, less.Top + 1), clBtnHighlight);
        EXPECT_EQ(fb.Pixel(less.Left + 2, less.Top + 2), clBtnFace);
        EXPECT_EQ(fb.Pixel(less.Right - 1, less.Bottom - 1), cl3DDkShadow);
        EXPECT_EQ(fb.Pixel(less.Right - 2, less.Bottom - 2), clBtnShadow);
        EXPECT_EQ(fb.Pixel(less.Right - 3, less.Bottom - 3), clBtnFace);
        std::vector<int> glyphRows;
        for (int y = less.Top; y < less.Bottom; ++y) {
            int ink = 0;
            for (int x = less.Left; x < less.Right; ++x) ink += fb.Pixel(x, y) == clWindowText;
            if (ink) glyphRows.push_back(ink);
        }
        std::vector<int> expected;
        for (int i = 0; i < c.ArrowRows; ++i) expected.push_back(2 * i + 1);
        EXPECT_EQ(glyphRows, expected);

        // Content far larger than the view: the thumb is as short as it gets.
        bars.Layout(10 * t, 10 * t, 1000 * t, 1000 * t, true);
        EXPECT_EQ(bars.Vert().PartRect(P::Thumb).Height(), c.MinThumb);
        EXPECT_EQ(bars.Horz().PartRect(P::Thumb).Width(), c.MinThumb);

        // A new thickness shows at the next layout, and is reported as damage.
        damaged = 0;
        bars.SetThickness(t + 1);
        EXPECT_EQ(bars.Vert().Thickness(), t);
        bars.Layout(10 * t, 10 * t, 1000 * t, 1000 * t, true);
        EXPECT_EQ(bars.Vert().Thickness(), t + 1);
        EXPECT_EQ(bars.Vert().Rect().Width(), t + 1);
        EXPECT_EQ(damaged, 1);
    }
}

}  // namespace
