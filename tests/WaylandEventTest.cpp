// The Wayland backend's pure parts on values made by hand: the pointer's translation at scales and
// with the own frame, the wheel's notches, the frame's zones and actions, the window's sizes, the
// socket's name, and the pixel code (copies, damage, the frame's look as golden images).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "Support.h"
#include "vcl/platform/wayland/WaylandEvents.h"
#include "vcl/platform/wayland/WaylandFrame.h"
#include "vcl/platform/wayland/WaylandGlobals.h"
#include "vcl/platform/wayland/WaylandPixels.h"
#include "vcl/platform/wayland/WaylandSurface.h"

namespace {

using namespace vcl;
using namespace vcl::platform;
using namespace vcl::platform::wayland;

constexpr std::int32_t Fixed(double v) { return std::int32_t(v * 256); }

// A pointer over a window of 246 x 248 client pixels at `scale`, with or without the own frame.
TPointer PointerAt(int scale, bool own) {
    // The pointer's window is measured in device pixels with the frame included. At scale 120 with
    // the own frame that is 246 + 8 by 248 + 27, or 254 x 275; without it the outer size is the
    // client's. The coordinates given to the pointer later are logical ones.
    TPointer p;
    p.Scale = scale;
    // The frame has to be in place before the outer size is worked out, as its width and height
    // are added there. Its lengths are scaled by rules of its own, so they are asked for and not
    // multiplied here.
    p.Frame = TFrame::At(scale, own);
    p.OuterWidth = ScaledLength(246, scale) + p.Frame.Width();
    p.OuterHeight = ScaledLength(248, scale) + p.Frame.Height();
    return p;
}

// Each case is one press and one release at the same spot. The position is scaled first, rounded
// down, and only then reduced by the frame: at 180 with the frame, (30, 40) is (45, 60), less 6
// and 35, which gives (39, 25).
TEST(WaylandEvents, ButtonsAtEachScaleAndFrame) {
    struct {
        std::uint32_t Code;
        int Scale;
        bool Own;
        double X, Y;  // logical
        TButton Expected;
        // Device pixels counted from the client area's corner, unlike the logical position above,
        // which counts from the window's.
        int ClientX, ClientY;
    } cases[] = {
        {BtnLeft, 120, false, 30.5, 40.75, TButton::Left, 30, 40},
        {BtnRight, 120, false, 0, 0, TButton::Right, 0, 0},
        {BtnMiddle, 120, false, 245.99, 247.5, TButton::Middle, 245, 247},
        {0x113, 120, false, 10, 10, TButton::Other, 10, 10},        // BTN_SIDE
        {BtnLeft, 180, false, 30.5, 40.75, TButton::Left, 45, 61},  // floor(x * 1.5)
        {BtnLeft, 132, false, 100, 100, TButton::Left, 110, 110},
        {BtnLeft, 240, false, 30.5, 40.75, TButton::Left, 61, 81},
        {BtnLeft, 120, true, 30, 40, TButton::Left, 26, 17},    // less the 4 + 19 frame
        {BtnRight, 180, true, 30, 40, TButton::Right, 39, 25},  // frame 6 + 29 at 150 %
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.Code << " at " << c.Scale);
        TPointer p = PointerAt(c.Scale, c.Own);
        p.Modifiers = ssShift | ssCtrl;
        // A button event carries no place in the protocol, so the press is reported where the last
        // enter or motion left the pointer. Without this call there would be no position to
        // translate.
        p.Enter(Fixed(c.X), Fixed(c.Y));
        TPointerOutcome down = p.Button(123456, c.Code, true);
        ASSERT_TRUE(down.Event);
        EXPECT_EQ(down.Event->Kind, TEventKind::ButtonDown);
        EXPECT_EQ(down.Event->Button, c.Expected);
        EXPECT_EQ(down.Event->X, c.ClientX);
        EXPECT_EQ(down.Event->Y, c.ClientY);
        EXPECT_EQ(down.Event->TimeMs, 123456u);
        EXPECT_EQ(down.Event->Modifiers, unsigned(ssShift | ssCtrl));
        // An outcome for the client holds an event and no frame action; a press on the frame is
        // the reverse. The caller can therefore act on whichever part is there.
        EXPECT_EQ(down.Action, TFrameAction::NoAction);
        TPointerOutcome up = p.Button(123460, c.Code, false);
        ASSERT_TRUE(up.Event);
        EXPECT_EQ(up.Event->Kind, TEventKind::ButtonUp);
        EXPECT_EQ(up.Event->Button, c.Expected);
    }
}

// A press in the client area starts a grab that lasts until its release or until the pointer
// leaves. The test goes through the states in order, so each step depends on what the one before
// left behind.
TEST(WaylandEvents, AGrabFollowsThePressOutsideTheWindowAndALeaveWhileHeldLosesIt) {
    TPointer p = PointerAt(120, true);
    p.Enter(Fixed(50), Fixed(50));
    EXPECT_FALSE(p.Leave().Event) << "no button held: nothing to lose";
    p.Enter(Fixed(50), Fixed(50));
    ASSERT_TRUE(p.Button(1, BtnLeft, true).Event);
    // Dragged over the frame and beyond the window's left edge: still the client's, in its
    // coordinates.
    TPointerOutcome m = p.Motion(2, Fixed(-10.5), Fixed(10));
    ASSERT_TRUE(m.Event);
    EXPECT_EQ(m.Event->Kind, TEventKind::Motion);
    // Rounded down and not toward zero: -10.5 is -11, and less the border of 4 that makes -15.
    // Cutting toward zero would give -14 and make the pixels on either side of the edge share a
    // coordinate.
    EXPECT_EQ(m.Event->X, -11 - 4);
    EXPECT_EQ(m.Event->Y, 10 - 23);
    EXPECT_FALSE(m.CursorChanged) << "the shape stays while the client holds the pointer";
    // The compositor took the pointer while the button was down, so the release may never arrive.
    // The loss is reported in its place, or the client would go on believing that the button is
    // held.
    TPointerOutcome lost = p.Leave();
    ASSERT_TRUE(lost.Event);
    EXPECT_EQ(lost.Event->Kind, TEventKind::CaptureLost);
    // Back inside, but the earlier press has been given up. A release that reached the client now
    // would have no press to go with it.
    p.Enter(Fixed(50), Fixed(50));
    EXPECT_FALSE(p.Button(3, BtnLeft, false).Event) << "a release after the loss is nobody's";
}

// Wheel events are gathered and turned into whole notches when their frame ends. What is less than
// a notch stays for the next frame, which is why all steps of a case run on the same pointer.
TEST(WaylandEvents, WheelNotchesPerFrame) {
    struct Step {
        enum { Axis, Discrete, Value120, Frame } Kind;
        // 0 is the vertical axis, reported as the second number of a pair, and 1 the horizontal,
        // reported as the first.
        std::uint32_t Which = 0;
        double Value = 0;
    };
    // When a frame has both a distance and a step count for an axis, only the steps count: 15
    // units along with 120 are one notch, not two. With distances alone, 10 gives nothing, 10 more
    // make 20, which is one notch and 5 over, and then 5 - 40 is -35, which is two notches back
    // and -5 over.
    struct {
        const char* Name;
        std::vector<Step> Steps;
        std::vector<std::pair<int, int>> Notches;  // (x, y) reported at each frame
    } cases[] = {
        {"value120 with its axis",
         {{Step::Axis, 0, 15}, {Step::Value120, 0, 120}, {Step::Frame}},
         {{0, 1}}},
        {"half notches add up",
         {{Step::Value120, 0, -60}, {Step::Frame}, {Step::Value120, 0, -60}, {Step::Frame}},
         {{0, 0}, {0, -1}}},
        {"discrete steps", {{Step::Axis, 1, 30}, {Step::Discrete, 1, 2}, {Step::Frame}}, {{2, 0}}},
        {"continuous: 15 units a notch",
         {{Step::Axis, 0, 10},
          {Step::Frame},
          {Step::Axis, 0, 10},
          {Step::Frame},
          {Step::Axis, 0, -40},
          {Step::Frame}},
         {{0, 0}, {0, 1}, {0, -2}}},  // 5 left over, then -35
        {"both axes in one frame",
         {{Step::Value120, 0, 240}, {Step::Value120, 1, -120}, {Step::Frame}},
         {{-1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPointer p = PointerAt(120, false);
        p.Enter(Fixed(20), Fixed(30));
        std::vector<std::pair<int, int>> got;
        for (const Step& s : c.Steps) switch (s.Kind) {
                case Step::Axis: p.Axis(77, s.Which, Fixed(s.Value)); break;
                case Step::Discrete: p.AxisDiscrete(s.Which, int(s.Value)); break;
                case Step::Value120: p.AxisValue120(s.Which, int(s.Value)); break;
                case Step::Frame: {
                    TPointerOutcome out = p.EndFrame();
                    // No event comes when the frame did not complete a notch. That is noted as (0,
                    // 0), so the list keeps one entry for each frame and lines up with the
                    // expected one.
                    if (out.Event) {
                        EXPECT_EQ(out.Event->Kind, TEventKind::Wheel);
                        EXPECT_EQ(out.Event->X, 20);
                        EXPECT_EQ(out.Event->Y, 30);
                        got.emplace_back(out.Event->WheelX, out.Event->WheelY);
                    } else {
                        got.emplace_back(0, 0);
                    }
                    break;
                }
            }
        EXPECT_EQ(got, c.Notches);
    }
}

// Protocol-legal extremes, summed without overflow: what a frame holds is reported within an
// int's range, and what is left of a notch carries on as for any other value.
TEST(WaylandEvents, WheelSumsOfExtremeValuesSaturate) {
    // The sums have to be wider than 32 bits: two axis events of INT_MAX already exceed an int.
    // Only the notches reported are limited, and they are limited evenly, to -INT_MAX and not
    // INT_MIN.
    enum TKind { Axis, Discrete, Value120 };
    struct {
        const char* Name;
        TKind Kind;
        std::int32_t Value;  // raw: wl_fixed for Axis
        int Count;           // events in one frame
        // A notch is 15 units of 256ths, or 3840, for an axis and 120 for a value120. INT_MAX /
        // 120 is 17895697 with 7 over; twice INT_MAX is 35791394 notches with 14 over. Discrete
        // steps are notches already, so two of INT_MAX go straight to the limit.
        int Expected;        // vertical notches of that frame
    } cases[] = {
        {"axis INT_MAX twice", Axis, INT_MAX, 2, 1118481},  // 2 * (2^31 - 1) / 3840
        {"axis INT_MIN twice", Axis, INT_MIN, 2, -1118481},
        {"value120 INT_MAX", Value120, INT_MAX, 1, 17895697},
        {"value120 INT_MAX twice", Value120, INT_MAX, 2, 35791394},
        {"discrete INT_MAX twice", Discrete, INT_MAX, 2, INT_MAX},
        {"discrete INT_MIN twice", Discrete, INT_MIN, 2, -INT_MAX},
        {"10^4 axis events", Axis, INT_MAX, 10000, INT_MAX},
        {"10^4 value120 events", Value120, INT_MIN, 10000, -INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPointer p = PointerAt(120, false);
        p.Enter(Fixed(20), Fixed(30));
        // All events fall into a single frame, as nothing is reported before the frame ends. 10000
        // axis events of INT_MAX come to about 5.6 billion notches, well beyond what an int holds.
        for (int i = 0; i < c.Count; ++i) switch (c.Kind) {
                case Axis: p.Axis(1, 0, c.Value); break;
                case Discrete: p.AxisDiscrete(0, c.Value); break;
                case Value120: p.AxisValue120(0, c.Value); break;
            }
        TPointerOutcome out = p.EndFrame();
        ASSERT_TRUE(out.Event);
        EXPECT_EQ(out.Event->WheelY, c.Expected);
        EXPECT_EQ(out.Event->WheelX, 0);
        // The next frame starts from what was left of a notch, not from the saturated sum.
        switch (c.Kind) {
            // One more notch in the same direction must give exactly one. After INT_MAX twice 254
            // of 3840 are left, and with 3840 added that is 4094, still one notch. Had the part
            // beyond the limit been kept, this frame would report a huge number again.
            case Axis: p.Axis(2, 0, c.Value > 0 ? Fixed(15) : -Fixed(15)); break;
            case Discrete: p.AxisDiscrete(0, c.Value > 0 ? 1 : -1); break;
            case Value120: p.AxisValue120(0, c.Value > 0 ? 120 : -120); break;
        }
        out = p.EndFrame();
        ASSERT_TRUE(out.Event);
        EXPECT_EQ(out.Event->WheelY, c.Value > 0 ? 1 : -1);
    }
}

// Presses on the frame's zones become requests and never client events. Moving, resizing and the
// window menu begin at the press, since the compositor takes over the drag from there; the
// caption's three buttons wait for the release.
TEST(WaylandEvents, PressesOnTheOwnFrameAskTheCompositor) {
    // At 100 % the window is 254 x 275: the caption's buttons are 16 x 14 at y 6 to 20, close
    // from x 232, maximise from 214, minimise from 198.
    struct {
        const char* Name;
        double X, Y;
        std::uint32_t Code;
        TFrameAction OnPress, OnRelease;
        // Which sides a resize pulls; it is compared only for that action. A corner reaches
        // further along the border than the border is thick: (10, 2) lies 10 pixels in and still
        // counts as top left, and (253, 20) as top right.
        std::uint32_t Edges;
    } cases[] = {
        {"caption, left", 100, 10, BtnLeft, TFrameAction::Move, TFrameAction::NoAction, EdgeNone},
        {"caption, right", 100, 10, BtnRight, TFrameAction::WindowMenu, TFrameAction::NoAction, 0},
        {"caption, middle", 100, 10, BtnMiddle, TFrameAction::NoAction, TFrameAction::NoAction, 0},
        {"close", 240, 12, BtnLeft, TFrameAction::NoAction, TFrameAction::Close, 0},
        {"close, right button", 240, 12, BtnRight, TFrameAction::NoAction, TFrameAction::NoAction,
         0},
        {"maximise", 220, 12, BtnLeft, TFrameAction::NoAction, TFrameAction::ToggleMaximize, 0},
        {"minimise", 205, 12, BtnLeft, TFrameAction::NoAction, TFrameAction::Minimize, 0},
        {"left border", 1, 100, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction, EdgeLeft},
        {"right border", 252, 100, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction,
         EdgeRight},
        {"top border", 100, 0, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction, EdgeTop},
        {"bottom border", 100, 273, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction,
         EdgeBottom},
        {"top-left corner", 10, 2, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction,
         EdgeTop | EdgeLeft},
        {"top-right grip", 253, 20, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction,
         EdgeTop | EdgeRight},
        {"bottom-left grip", 0, 260, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction,
         EdgeBottom | EdgeLeft},
        {"bottom-right corner", 253, 274, BtnLeft, TFrameAction::Resize, TFrameAction::NoAction,
         EdgeBottom | EdgeRight},
        {"border, right button", 1, 100, BtnRight, TFrameAction::NoAction, TFrameAction::NoAction,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh pointer for each case: a press remembered from the case before could otherwise
        // turn a second one on the caption into a double click.
        TPointer p = PointerAt(120, true);
        ASSERT_EQ(p.OuterWidth, 254);
        ASSERT_EQ(p.OuterHeight, 275);
        p.Enter(Fixed(c.X), Fixed(c.Y));
        TPointerOutcome down = p.Button(1000, c.Code, true);
        EXPECT_FALSE(down.Event) << "the frame's presses are not the client's";
        EXPECT_EQ(down.Action, c.OnPress);
        // For the other actions the edges have no meaning, so the table's values there are only
        // fillers.
        if (c.OnPress == TFrameAction::Resize) {
            EXPECT_EQ(down.Edges, c.Edges);
        }
        // The menu's place counts from the window's corner. The frame's origin is not taken off as
        // it is for client events, or this would read (96, -13).
        if (c.OnPress == TFrameAction::WindowMenu) {
            EXPECT_EQ(down.At, (TPoint{100, 10}));
        }
        // The release follows at the same place. For a caption button this is what sets off the
        // action; after a move or a resize it must do nothing more.
        TPointerOutcome up = p.Button(1100, c.Code, false);
        EXPECT_FALSE(up.Event);
        EXPECT_EQ(up.Action, c.OnRelease);
    }
}

// Sliding off a caption button before letting go is the user's way to change their mind, so the
// zone of the press is compared with the zone of the release.
TEST(WaylandEvents, ACaptionButtonActsOnlyWhenReleasedOverItself) {
    TPointer p = PointerAt(120, true);
    p.Enter(Fixed(240), Fixed(12));
    p.Button(1, BtnLeft, true);
    // From the close button to the bare caption, which is another zone.
    p.Motion(2, Fixed(100), Fixed(12));
    EXPECT_EQ(p.Button(3, BtnLeft, false).Action, TFrameAction::NoAction);
    // Then a press in the client is the client's again.
    p.Motion(4, Fixed(100), Fixed(100));
    // The abandoned press must be forgotten at its release. If the frame still held it, this press
    // would be swallowed and the client would get no event.
    EXPECT_TRUE(p.Button(5, BtnLeft, true).Event);
}

// The gap runs from press to press, not from the release at 1050, and 500 ms still counts: presses
// at 1000 and 1500 are a double click, at 1000 and 1501 they are two single ones.
TEST(WaylandEvents, ADoubleClickOnTheCaptionMaximises) {
    struct {
        std::uint32_t Gap;
        TFrameAction Second;
    } cases[] = {{200, TFrameAction::ToggleMaximize},
                 {500, TFrameAction::ToggleMaximize},
                 {501, TFrameAction::Move}};
    for (const auto& c : cases) {
        TPointer p = PointerAt(120, true);
        p.Enter(Fixed(100), Fixed(10));
        EXPECT_EQ(p.Button(1000, BtnLeft, true).Action, TFrameAction::Move);
        p.Button(1050, BtnLeft, false);
        // The toggle takes the place of the move, so a double click does not also start a drag.
        EXPECT_EQ(p.Button(1000 + c.Gap, BtnLeft, true).Action, c.Second) << c.Gap;
        p.Button(1000 + c.Gap + 50, BtnLeft, false);
        // A third press starts over.
        EXPECT_EQ(
            p.Button(1000 + c.Gap + 100, BtnLeft, true).Action,
            c.Second == TFrameAction::Move ? TFrameAction::ToggleMaximize : TFrameAction::Move);
    }
}

// The zones meet where the frame's lengths say, at every scale: the client area's first row and
// column are the client's, the caption's last row is the caption's.
TEST(WaylandFrame, ZonesEndExactlyWhereTheClientAreaBegins) {
    // Fractional scales are in the list because rounding can shift a zone by a pixel there. All
    // positions are device pixels, and the zones are half-open: a zone's right or bottom value
    // belongs to its neighbour.
    for (int scale : {120, 132, 150, 180, 240, 360}) {
        SCOPED_TRACE(scale);
        const TFrame f = TFrame::At(scale, true);
        const int w = ScaledLength(246, scale) + f.Width(),
                  h = ScaledLength(248, scale) + f.Height();
        const TPoint o = f.ClientOrigin();
        const int midX = w / 3, midY = h / 2;  // left of the caption's buttons
        // The buttons are placed from the window's right edge, so their rectangles depend on the
        // outer width. At scale 120 the close button runs from x 232 to 248 in a window 254 wide.
        const TRect close = f.Button(TZone::CloseButton, w);
        struct {
            const char* Name;
            TPoint At;
            TZone Expected;
        } cases[] = {
            {"the caption's last row", {midX, o.Y - 1}, TZone::Caption},
            {"the client's first row", {midX, o.Y}, TZone::Client},
            {"the caption's first row", {midX, f.Border}, TZone::Caption},
            {"the top border's last row", {midX, f.Border - 1}, TZone::Border},
            {"the left border's last column", {o.X - 1, midY}, TZone::Border},
            {"the client's first column", {o.X, midY}, TZone::Client},
            {"the client's last column", {w - f.Border - 1, midY}, TZone::Client},
            {"the right border's first column", {w - f.Border, midY}, TZone::Border},
            {"the client's last row", {midX, h - f.Border - 1}, TZone::Client},
            {"the bottom border's first row", {midX, h - f.Border}, TZone::Border},
            {"the close button's top left", {close.Left, close.Top}, TZone::CloseButton},
            {"the close button's bottom right",
             {close.Right - 1, close.Bottom - 1},
             TZone::CloseButton},
            {"right of the close button", {close.Right, close.Top}, TZone::Caption},
            {"below the close button", {close.Left, close.Bottom}, TZone::Caption},
        };
        for (const auto& c : cases) EXPECT_EQ(f.HitTest(c.At, w, h), c.Expected) << c.Name;
        // And the pointer gives the client's first row and column to the layer as its (0, 0).
        TPointer p = PointerAt(scale, true);
        // The smallest 256th of a logical pixel that reaches the client's first device pixel, so
        // the division rounds up. At 132 the origin's x is 4: 4 x 120 x 256 / 132 is 930.9, so
        // 931, which scales back to just over 4. With 930 it would be 3.996, rounded down to 3,
        // and the press would land on the border.
        const std::int32_t fx =
            std::int32_t((std::int64_t(o.X) * ScaleOne * 256 + scale - 1) / scale);
        const std::int32_t fy =
            std::int32_t((std::int64_t(o.Y) * ScaleOne * 256 + scale - 1) / scale);
        p.Enter(fx, fy);
        // The same boundary by the other route. The pointer has to agree with the hit test to the
        // pixel, or a press on the client's edge would be taken for the frame or get a coordinate
        // of -1.
        TPointerOutcome down = p.Button(1, BtnLeft, true);
        ASSERT_TRUE(down.Event) << "a press on the client's first pixel is the client's";
        EXPECT_EQ(down.Event->X, 0);
        EXPECT_EQ(down.Event->Y, 0);
        EXPECT_EQ(down.Action, TFrameAction::NoAction);
    }
    // The point is a corner on purpose: it would be border if the frame were drawn.
    EXPECT_EQ(TFrame::At(180, false).HitTest({0, 0}, 100, 100), TZone::Client)
        << "without the own frame all is client";
}

// The theme's images are CursorScale times the logical size; the hotspot goes to the compositor
// in the cursor surface's logical pixels.
TEST(WaylandFrame, CursorScaleAndHotspot) {
    // The cursor's scale is the window's rounded up to a whole number, so 132 and 150 both take
    // images of twice the size, and 241 already takes three times. The hotspot is divided by that
    // whole number and not by the window's scale, cutting off the rest: (9, 7) at 2 is (4, 3).
    struct {
        int Scale;
        int ImageX, ImageY;
        int CursorScale;
        TPoint Hotspot;
    } cases[] = {
        {120, 4, 4, 1, {4, 4}},  {132, 8, 8, 2, {4, 4}},   {150, 9, 7, 2, {4, 3}},
        {240, 8, 10, 2, {4, 5}}, {241, 12, 12, 3, {4, 4}}, {360, 15, 9, 3, {5, 3}},
        {480, 0, 0, 4, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scale);
        EXPECT_EQ(CursorScale(c.Scale), c.CursorScale);
        EXPECT_EQ(CursorHotspot(c.ImageX, c.ImageY, CursorScale(c.Scale)), c.Hotspot);
    }
}

TEST(WaylandEvents, TheCursorFollowsTheBorderUnderThePointer) {
    // A change is reported only when the shape differs from the one last set, which spares the
    // compositor needless requests. An enter is the exception, since the protocol leaves the
    // cursor undefined until the client sets it.
    TPointer p = PointerAt(120, true);
    TPointerOutcome in = p.Enter(Fixed(100), Fixed(100));
    EXPECT_TRUE(in.CursorChanged) << "a cursor is set at every enter";
    EXPECT_STREQ(CursorName(in.Edges), "left_ptr");
    // Still over the client area, so the arrow stays and nothing is to be set.
    EXPECT_FALSE(p.Motion(1, Fixed(120), Fixed(100)).CursorChanged);
    struct {
        double X, Y;
        const char* Name;
    } cases[] = {{1, 100, "left_side"},          {253, 100, "right_side"},
                 {100, 1, "top_side"},           {100, 274, "bottom_side"},
                 {1, 1, "top_left_corner"},      {253, 1, "top_right_corner"},
                 {1, 274, "bottom_left_corner"}, {253, 274, "bottom_right_corner"},
                 {100, 10, "left_ptr"}};
    // The same pointer goes through the list, and each place needs another cursor than the one
    // before. The order matters: two neighbours with the same shape would report no change and
    // fail.
    for (const auto& c : cases) {
        TPointerOutcome m = p.Motion(2, Fixed(c.X), Fixed(c.Y));
        EXPECT_TRUE(m.CursorChanged) << c.Name;
        EXPECT_STREQ(CursorName(m.Edges), c.Name);
        EXPECT_FALSE(m.Event) << "the frame's motion is not the client's";
    }
    // Without a frame there are no borders to show, so even the window's very corner keeps the
    // arrow.
    TPointer plain = PointerAt(120, false);
    plain.Enter(Fixed(0), Fixed(0));
    EXPECT_FALSE(plain.Motion(1, Fixed(0.5), Fixed(0.5)).CursorChanged)
        << "without the own frame the arrow is everywhere";
}

// Touch acts as the left button: the first finger only, a cancel is a capture loss.
TEST(WaylandEvents, TheFirstFingerIsTheLeftButton) {
    enum TKind { Down, Motion, Up, Cancel };
    struct Step {
        TKind Kind;
        std::int32_t Id = 0;
        double X = 0, Y = 0;  // logical
        // Empty means that the step must bring no event at all, which is how the ignored fingers
        // and the late release are checked.
        std::optional<TEventKind> Expected = std::nullopt;
        int ClientX = 0, ClientY = 0;
    };
    // The first finger down owns the press until it is lifted or the touch is cancelled, and other
    // ids are ignored meanwhile. Lifting a finger carries no position in the protocol, so the
    // release repeats the last one: moved to (31.5, 42), it is released at (31, 42).
    struct {
        const char* Name;
        int Scale;
        bool Own;
        std::vector<Step> Steps;
    } cases[] = {
        {"press, move, release",
         120,
         false,
         {{Down, 5, 30, 40, TEventKind::ButtonDown, 30, 40},
          {Motion, 5, 31.5, 42, TEventKind::Motion, 31, 42},
          {Up, 5, 0, 0, TEventKind::ButtonUp, 31, 42}}},
        {"at 150 % and inside the own frame",
         180,
         true,
         {{Down, 1, 30, 40, TEventKind::ButtonDown, 39, 25},
          {Up, 1, 0, 0, TEventKind::ButtonUp, 39, 25}}},
        {"a second finger is ignored while the first is down",
         120,
         false,
         {{Down, 1, 10, 10, TEventKind::ButtonDown, 10, 10},
          {Down, 2, 50, 50},
          {Motion, 2, 60, 60},
          {Up, 2},
          {Motion, 1, 12, 10, TEventKind::Motion, 12, 10},
          {Up, 1, 0, 0, TEventKind::ButtonUp, 12, 10},
          {Down, 2, 50, 50, TEventKind::ButtonDown, 50, 50}}},
        {"a cancel loses the press and the finger's up is nobody's",
         120,
         false,
         {{Down, 1, 10, 10, TEventKind::ButtonDown, 10, 10},
          {Cancel, 0, 0, 0, TEventKind::CaptureLost},
          {Up, 1},
          {Cancel},
          {Down, 3, 20, 20, TEventKind::ButtonDown, 20, 20}}},
        {"on the caption it moves the window and leaves the finger to the compositor",
         120,
         true,
         {{Down, 1, 100, 10}, {Down, 2, 30, 40, TEventKind::ButtonDown, 26, 17}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTouch t;
        // A touch works through a pointer of its own, which brings it the same scaling, frame
        // zones and actions as the mouse. It therefore needs the same geometry before the first
        // finger comes down.
        t.Finger = PointerAt(c.Scale, c.Own);
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            const Step& s = c.Steps[i];
            TPointerOutcome out;
            switch (s.Kind) {
                case Down:
                    out = t.Down(100 + std::uint32_t(i), s.Id, Fixed(s.X), Fixed(s.Y));
                    break;
                case Motion:
                    out = t.Motion(100 + std::uint32_t(i), s.Id, Fixed(s.X), Fixed(s.Y));
                    break;
                case Up: out = t.Up(100 + std::uint32_t(i), s.Id); break;
                case Cancel: out = t.Cancel(); break;
            }
            // A finger has no cursor, so the pointer behind it must not let its cursor changes
            // through.
            EXPECT_FALSE(out.CursorChanged) << "step " << i;
            ASSERT_EQ(out.Event.has_value(), s.Expected.has_value()) << "step " << i;
            if (!out.Event) continue;
            EXPECT_EQ(out.Event->Kind, *s.Expected) << "step " << i;
            // A loss has no place to compare, and a cancel brings no time either, so only the kind
            // counts.
            if (*s.Expected == TEventKind::CaptureLost) continue;
            EXPECT_EQ(out.Event->X, s.ClientX) << "step " << i;
            EXPECT_EQ(out.Event->Y, s.ClientY) << "step " << i;
            // The step's index is part of the time, so an event made up from an earlier step would
            // show.
            EXPECT_EQ(out.Event->TimeMs, 100 + i);
            if (*s.Expected != TEventKind::Motion) {
                EXPECT_EQ(out.Event->Button, TButton::Left);
            }
        }
    }
    TTouch t;
    t.Finger = PointerAt(120, true);
    EXPECT_EQ(t.Down(1, 1, Fixed(100), Fixed(10)).Action, TFrameAction::Move);
    // Once a move has begun, the compositor keeps the rest of that touch and its end may never be
    // told. Were the finger still counted as down, every later one would be ignored as a second
    // finger.
    EXPECT_FALSE(t.Pressed()) << "the compositor holds the finger now";
}

// A pen's tip is the left button, its frames carrying the time: the motion first, then the tip.
TEST(WaylandEvents, APensTipIsTheLeftButton) {
    // A pen's events only collect until its frame arrives, and the frame turns them into a list of
    // outcomes. The test uses one pen throughout, so the calls have to stay in this order.
    TPen pen;
    pen.Tip = PointerAt(120, false);
    pen.InRange();
    pen.Motion(Fixed(20), Fixed(30));
    std::vector<TPointerOutcome> in = pen.Frame(10);
    ASSERT_EQ(in.size(), 1u) << "coming into range is no event, only the cursor";
    EXPECT_FALSE(in[0].Event);
    EXPECT_TRUE(in[0].CursorChanged);
    EXPECT_EQ(in[0].Edges, EdgeNone) << "the arrow";
    pen.Motion(Fixed(21), Fixed(30));
    // Motion and tip arrive within one frame. Reported in this order the press lands at the new
    // place, x 21; the other way round it would be at the old 20.
    pen.Down();
    std::vector<TPointerOutcome> out = pen.Frame(20);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_TRUE(out[0].Event && out[1].Event);
    EXPECT_EQ(out[0].Event->Kind, TEventKind::Motion);
    EXPECT_EQ(out[1].Event->Kind, TEventKind::ButtonDown);
    EXPECT_EQ(out[1].Event->Button, TButton::Left);
    EXPECT_EQ(out[1].Event->X, 21);
    EXPECT_EQ(out[1].Event->TimeMs, 20u);
    pen.Up();
    out = pen.Frame(30);
    // The pen did not move in this frame, so there is the release alone and no motion repeated
    // before it.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Event->Kind, TEventKind::ButtonUp);
    pen.Down();
    pen.Frame(40);
    // Leaving is answered at once and does not wait for a frame. The tip is down from the frame at
    // 40, so the client has to be told that the press is lost.
    TPointerOutcome away = pen.OutOfRange();
    ASSERT_TRUE(away.Event) << "leaving with the tip down loses the press";
    EXPECT_EQ(away.Event->Kind, TEventKind::CaptureLost);
    // The tip's late lift must not become a release, as the loss has already ended the press.
    pen.Up();
    EXPECT_TRUE(pen.Frame(50).empty()) << "out of range: nothing";

    // Over the own frame the pen's cursor is the pointer's: a resize arrow on the border.
    TPen framed;
    framed.Tip = PointerAt(120, true);
    framed.InRange();
    framed.Motion(Fixed(100), Fixed(100));
    // This frame uses up the cursor change that coming into range brings, so that the next one can
    // only come from the border.
    ASSERT_EQ(framed.Frame(60).size(), 1u);
    framed.Motion(Fixed(1), Fixed(100));
    in = framed.Frame(70);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_TRUE(in[0].CursorChanged);
    EXPECT_EQ(in[0].Edges, EdgeLeft);
}

TEST(WaylandEvents, AKeymapLargerThanItsFileIsRefused) {
    // The size used is the announced one if the file holds that much, and 0 for a refusal. Mapping
    // more than the file has would end in SIGBUS when the part beyond its end is read.
    struct {
        std::uint32_t Announced;
        long long File;
        // The comparison needs more than 32 bits and a sign: UINT32_MAX within a file of 2^33
        // bytes is accepted, while a file size of -1, as a failed query may leave it, must not
        // pass for a very large one.
        std::uint32_t Expected;
    } cases[] = {{4096, 4096, 4096},
                 {4000, 4096, 4000},
                 {12288, 8192, 0},
                 {1u << 30, 4096, 0},
                 {0, 4096, 0},
                 {4096, 0, 0},
                 {UINT32_MAX, 1ll << 33, UINT32_MAX},
                 {4096, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KeymapBytes(c.Announced, c.File), c.Expected) << c.Announced << " in " << c.File;
}

TEST(WaylandEvents, ModifierMasks) {
    // The masks of Shift, Ctrl and Alt, in that order. The bits between them, such as Lock, belong
    // to no shift state and must fall away.
    const TModifierMasks masks{1u << 0, 1u << 2, 1u << 3};
    struct {
        std::uint32_t Mask;
        unsigned Expected;
    } cases[] = {{0, 0},
                 {1u << 0, ssShift},
                 {1u << 1, 0},  // Lock
                 {1u << 2, ssCtrl},
                 {1u << 3, ssAlt},
                 {1u << 6, 0},  // Mod4
                 {0xf, ssShift | ssCtrl | ssAlt}};
    for (const auto& c : cases) EXPECT_EQ(ModifiersOf(c.Mask, masks), c.Expected) << c.Mask;
    // The bits come from the keymap and are not fixed. A mask of 0 stands for a modifier the
    // keymap lacks and must never match, so Ctrl and Alt stay out here.
    EXPECT_EQ(ModifiersOf(1u << 5, {1u << 5, 0, 0}), unsigned(ssShift)) << "the keymap's own index";
}

TEST(WaylandEvents, WindowSizes) {
    struct {
        int Scale;
        bool Own;
        // The client area and the buffer are counted in device pixels, the configured and the
        // surface's sizes in logical ones with the frame included. Mixing the two shows only at
        // scales other than 120.
        int ClientW, ClientH;    // asked for
        int ConfW, ConfH;        // configured (0: the window's choice)
        int LogicalW, LogicalH;  // the surface
        int BufferW, BufferH;
        int GotW, GotH;  // the client area that results
    } cases[] = {
        {120, false, 246, 248, 0, 0, 246, 248, 246, 248, 246, 248},
        {240, false, 492, 496, 0, 0, 246, 248, 492, 496, 492, 496},
        {180, false, 369, 372, 0, 0, 246, 248, 369, 372, 369, 372},
        // No size at 150 % has a buffer of 370 (246 and 247 give 369 and 370.5, rounded 371):
        // the next larger one, 247, shows the buffer asked for through the viewport.
        {180, false, 370, 371, 0, 0, 247, 247, 370, 371, 370, 371},
        // 112.5 %: 255 x 276 hold the form and the frame of 5 and 21 (287 x 310; 276 x 1.125
        // is 310.5, rounded 311); configured at that size, or at another.
        {135, true, 277, 279, 0, 0, 255, 276, 287, 310, 277, 279},
        {135, true, 277, 279, 255, 276, 255, 276, 287, 310, 277, 279},
        {135, true, 277, 279, 255, 300, 255, 300, 287, 338, 277, 307},
        {185, true, 379, 382, 0, 0, 254, 275, 391, 423, 379, 382},
        {132, true, 271, 273, 0, 0, 254, 275, 279, 302, 271, 273},
        // The smallest size whose buffer holds the form: 246 x 1.1 is 270.6, rounded 271.
        {132, false, 271, 273, 0, 0, 246, 248, 271, 273, 271, 273},
        // 125 %: 246 x 1.25 is 307.5, rounded half away from zero to 308.
        {150, false, 308, 310, 0, 0, 246, 248, 308, 310, 308, 310},
        {150, true, 308, 310, 0, 0, 254, 275, 318, 344, 308, 310},
        {120, true, 246, 248, 0, 0, 254, 275, 254, 275, 246, 248},
        {180, true, 369, 372, 0, 0, 254, 275, 381, 413, 369, 372},  // 275 x 1.5 is 412.5
        {120, false, 246, 248, 800, 0, 800, 248, 800, 248, 800, 248},
        {240, false, 492, 496, 1000, 700, 1000, 700, 2000, 1400, 2000, 1400},
        // Smaller than the frame: the frame and one client pixel.
        {120, true, 246, 248, 5, 5, 9, 28, 9, 28, 1, 1},
        {120, true, 246, 248, 1, 1, 9, 28, 9, 28, 1, 1},
        {180, true, 369, 372, 1, 1, 9, 28, 14, 42, 2, 1},  // 9 logical are 13.5 pixels: 14
        {240, false, 492, 496, 30000, 1, 8192, 1, 16384, 2, 16384, 2},
        // Beyond any buffer: sides of 16384 pixels at most.
        {120, false, 246, 248, 30000, 20000, 16384, 16384, 16384, 16384, 16384, 16384},
        {132, false, 271, 273, INT_MAX, INT_MAX, 14894, 14894, 16383, 16383, 16383, 16383},
        {120, true, 246, 248, 16385, 300, 16384, 300, 16384, 300, 16376, 273},
        {120, false, 40000, 10, 0, 0, 16384, 10, 16384, 10, 16384, 10},  // asked for by the layer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ClientW << "x" << c.ClientH << " at " << c.Scale
                                        << (c.Own ? " framed" : ""));
        TWindowSize s;
        s.Scale = c.Scale;
        s.Frame = TFrame::At(c.Scale, c.Own);
        s.Viewport = c.Scale % ScaleOne != 0;  // as the window has it: a fractional scale's
        // Scale, frame and viewport have to be set before this, as the request is turned into a
        // logical size with them. The configure comes last, because it either keeps that size or
        // replaces it.
        s.RequestClient(c.ClientW, c.ClientH);
        s.Configure(c.ConfW, c.ConfH);
        EXPECT_EQ(s.Width, c.LogicalW);
        EXPECT_EQ(s.Height, c.LogicalH);
        EXPECT_EQ(s.BufferWidth(), c.BufferW);
        EXPECT_EQ(s.BufferHeight(), c.BufferH);
        EXPECT_EQ(s.ClientWidth(), c.GotW);
        EXPECT_EQ(s.ClientHeight(), c.GotH);
        EXPECT_EQ(s.ClientWidth() + s.Frame.Width(), s.BufferWidth())
            << "the frame and the client area fill the buffer the size tells";
        EXPECT_EQ(s.ClientHeight() + s.Frame.Height(), s.BufferHeight());
        // Where the window chose its own width and the buffer limit does not step in, rounding may
        // only make the buffer larger than asked for. A pixel less would cut off the form's last
        // column.
        if (c.ConfW == 0 && c.ClientW + s.Frame.Width() <= MaxBufferLength) {
            EXPECT_GE(s.BufferWidth(), c.ClientW + s.Frame.Width());
        }
        // The size asked for has to outlive a configured one: after 800 the width returns to 246.
        // This is what brings a window back from being maximised.
        s.Configure(0, 0);
        EXPECT_EQ(s.Width, s.OwnWidth) << "a 0 x 0 configure goes back to the own size";
    }
}

TEST(WaylandSurface, TheScaleFollowsTheOutputsEnteredUntilAFractionalOneIsPreferred) {
    // Outputs announce whole scales, the surface tells which of them it is on, and a preferred
    // fractional scale overrules both. The steps of a case share both objects, so the order of the
    // events is part of the test.
    enum TKind { Add, Scale, Done, Remove, Enter, Leave, Preferred };
    struct Step {
        TKind Kind;
        TOutputId Output = 0;
        // A whole factor for an output, so 2 is expected as 240, but 120ths for a preferred scale,
        // so 150 stays 150.
        int Value = 0;
        int Expected = 0;  // the surface's scale after the step (0: not checked)
    };
    constexpr TOutputId A = 1, B = 2;
    struct {
        const char* Name;
        // The scale is the largest among the outputs the surface is on, or among all known ones
        // while it is on none. So it stays at 240 while the window touches both A and B and falls
        // to 120 once A is left. A preferred 0 or 5000 is out of range and leaves the 150 that was
        // there.
        std::vector<Step> Steps;
    } cases[] = {
        {"no outputs", {{Enter, A, 0, 120}}},
        {"on none yet: the largest of all",
         {{Add, A, 0, 120}, {Scale, A, 2, 120}, {Done, A, 0, 240}, {Add, B, 0, 240}}},
        {"moved from a 2x output to a 1x one",
         {{Add, A},
          {Scale, A, 2},
          {Done, A},
          {Add, B},
          {Enter, A, 0, 240},
          {Enter, B, 0, 240},
          {Leave, A, 0, 120}}},
        {"a live change on the output it is on takes effect at done",
         {{Add, A},
          {Enter, A, 0, 120},
          {Scale, A, 3, 120},
          {Done, A, 0, 360},
          {Scale, A, 1, 360},
          {Done, A, 0, 120}}},
        {"the output it is on goes away",
         {{Add, A},
          {Scale, A, 2},
          {Done, A},
          {Add, B},
          {Enter, A, 0, 240},
          {Remove, A, 0, 120},
          {Leave, A, 0, 120}}},
        {"a preferred scale wins over the outputs",
         {{Add, A},
          {Scale, A, 2},
          {Done, A},
          {Enter, A, 0, 240},
          {Preferred, 0, 150, 150},
          {Leave, A, 0, 150},
          {Preferred, 0, 0, 150},
          {Preferred, 0, 5000, 150}}},
        {"scales held to what the layer takes", {{Add, A}, {Scale, A, 1000}, {Done, A, 0, 1200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOutputScales outputs;
        TSurfaceScale surface;
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            const Step& s = c.Steps[i];
            // A change to the outputs does not tell the surface, so its scale is asked for again
            // after each. The surface's own events return the new scale themselves.
            int got = 0;
            switch (s.Kind) {
                case Add:
                    outputs.Add(s.Output);
                    got = surface.Of(outputs);
                    break;
                case Scale:
                    outputs.Scale(s.Output, s.Value);
                    got = surface.Of(outputs);
                    break;
                case Done:
                    outputs.Done(s.Output);
                    got = surface.Of(outputs);
                    break;
                case Remove:
                    outputs.Remove(s.Output);
                    got = surface.Of(outputs);
                    break;
                case Enter: got = surface.Enter(s.Output, outputs); break;
                case Leave: got = surface.Leave(s.Output, outputs); break;
                case Preferred: got = surface.Preferred(s.Value, outputs); break;
            }
            if (s.Expected) {
                EXPECT_EQ(got, s.Expected) << "step " << i;
            }
        }
    }
    TOutputScales outputs;
    outputs.Add(A);
    outputs.Scale(A, 2);
    // Whether the scale really changed is the answer, so that a repeated announcement does not
    // make the window draw everything anew.
    EXPECT_TRUE(outputs.Done(A));
    outputs.Scale(A, 2);
    EXPECT_FALSE(outputs.Done(A)) << "an unchanged scale is no change";
}

TEST(WaylandGlobals, AProtocolErrorSaysWhatItMeans) {
    // An error code has a meaning only together with its interface: 0 and 1 are explained for the
    // shared memory objects, 2 for the display. Other pairs give just the number and the name. The
    // interface is null when the object was destroyed before the error was read.
    struct {
        const char* Interface;
        std::uint32_t Code;
        const char* Expected;
    } cases[] = {
        {"wl_shm_pool", 0,
         "protocol error 0 on wl_shm_pool: it does not take buffers of the pixel format XRGB8888"},
        {"wl_shm", 0,
         "protocol error 0 on wl_shm: it does not take buffers of the pixel format XRGB8888"},
        {"wl_shm_pool", 1,
         "protocol error 1 on wl_shm_pool: it does not take a buffer of this size or stride"},
        {"wl_display", 2, "protocol error 2 on wl_display: it ran out of memory"},
        {"xdg_surface", 3, "protocol error 3 on xdg_surface"},
        {nullptr, 0, "protocol error 0 on an object already gone"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProtocolErrorText(c.Interface, c.Code), c.Expected);
}

TEST(WaylandSurface, AConfigureTellsItsSizeAndWhetherItMaximises) {
    struct {
        std::int32_t Width, Height;
        // The list may come in any order, and only the value 1 makes the window maximised; 2,
        // which is fullscreen, does not.
        std::vector<std::uint32_t> States;
        TToplevelConfigure Expected;
    } cases[] = {
        {0, 0, {}, {0, 0, false}},
        {800, 600, {1}, {800, 600, true}},
        {800, 600, {4, 1, 2}, {800, 600, true}},  // activated, maximised, fullscreen
        {800, 600, {2, 3, 4}, {800, 600, false}},
        {-5, INT_MIN, {}, {0, 0, false}},
        {INT_MAX, 1, {}, {INT_MAX, 1, false}},
    };
    for (const auto& c : cases) {
        const TToplevelConfigure got =
            ConfigureOf(c.Width, c.Height, c.States.data(), c.States.size());
        EXPECT_EQ(got.Width, c.Expected.Width);
        EXPECT_EQ(got.Height, c.Expected.Height);
        EXPECT_EQ(got.Maximized, c.Expected.Maximized) << c.States.size();
    }
}

TEST(WaylandEvents, TheSocketFromTheEnvironment) {
    // The process id keeps test runs side by side out of each other's directory, and a socket left
    // by an earlier run with the same id is removed before the checks begin.
    const std::string dir = testing::TempDir() + "glidebox-socket-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/wayland-0");
    // A name that is given wins without a look at the directory, where no such socket exists. The
    // default name is looked for only when the variable is unset or empty.
    EXPECT_EQ(DisplayName("wayland-5", dir.c_str()), "wayland-5");
    EXPECT_EQ(DisplayName("/run/a/socket", nullptr), "/run/a/socket");
    EXPECT_EQ(DisplayName(nullptr, nullptr), "");
    EXPECT_EQ(DisplayName("", ""), "");
    EXPECT_EQ(DisplayName(nullptr, dir.c_str()), "") << "no socket there";
    { std::ofstream(dir + "/wayland-0") << "not a socket"; }
    EXPECT_EQ(DisplayName(nullptr, dir.c_str()), "") << "a file of that name is no socket";
    // The plain file has to go first, since bind fails with EADDRINUSE when the path already
    // exists.
    std::filesystem::remove(dir + "/wayland-0");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/wayland-0", dir.c_str());
    // Binding is what creates the socket's file. Nobody listens on it, so the name is found by the
    // kind of file and not by a connection.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(DisplayName(nullptr, dir.c_str()), "wayland-0");
    // Closing the descriptor leaves the file in place; it goes away with the directory.
    close(fd);
    std::filesystem::remove_all(dir);
}

// --- Pixels ------------------------------------------------------------------------------------

TEST(WaylandPixels, CopiesOnlyTheAreaOpaqueAndInPlace) {
    std::vector<std::uint32_t> layer(6 * 4);
    // A different value for each pixel shows a copy that is off by a row or a column. The highest
    // byte stays 0 in all of them, so the 0xFF expected below can only come from the copy.
    for (std::size_t i = 0; i < layer.size(); ++i) layer[i] = std::uint32_t(0x010203 * i);
    const TPixels from{layer.data(), 5, 4, 6};  // rows padded to 6
    struct {
        TRect Area;
        TPoint Offset;
    } cases[] = {{{0, 0, 5, 4}, {0, 0}},
                 {{1, 1, 3, 2}, {0, 0}},
                 {{2, 0, 3, 4}, {2, 3}},
                 {{4, 3, 5, 4}, {1, 1}},
                 {{0, 0, 0, 4}, {0, 0}}};
    for (const auto& c : cases) {
        // The buffer starts with a pattern, so a pixel written outside the area shows. Its rows of
        // 8 are padded to 9, unlike the layer's 5 padded to 6, so swapping the two strides shows
        // as well.
        std::vector<std::uint32_t> buffer(9 * 8, 0x12345678);
        const TPixels to{buffer.data(), 8, 8, 9};
        CopyFromLayer(from, c.Area, to, c.Offset);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = c.Area.Offset(c.Offset).Contains(x, y);
                const std::uint32_t want =
                    inside ? (layer[std::size_t(y - c.Offset.Y) * 6 + x - c.Offset.X] | 0xFF000000u)
                           : 0x12345678u;
                ASSERT_EQ(buffer[std::size_t(y) * 9 + x], want) << x << "," << y;
            }
    }
    std::vector<std::uint32_t> a(4 * 3, 0xFF00FF00u), b(4 * 3, 0);
    // Both buffers have the same layout, so there is no offset: the pixels from (1, 1) up to but
    // not including (3, 3) stay where they are.
    CopyBetween({a.data(), 4, 3, 4}, {b.data(), 4, 3, 4}, {1, 1, 3, 3});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(b[std::size_t(y) * 4 + x], (x >= 1 && x < 3 && y >= 1) ? 0xFF00FF00u : 0u);
}

// What is presented lands at the frame's client origin, and the damage is exactly the buffer's
// rectangle that changed: copied from the layer's pixels, or painted by the layer into the
// buffer's client area and made opaque there (the unused byte, and nothing else).
TEST(WaylandPixels, APresentedAreaIsDamagedWhereItWasDrawn) {
    // One colour is enough here, since only where it lands matters. It must not be 0, which marks
    // the untouched pixels of the buffer below.
    std::vector<std::uint32_t> layer(20 * 10, 0x00ABCDEFu);
    const TPixels from{layer.data(), 20, 10, 20};
    struct {
        int Scale;
        bool Own;
        TRect Area;
    } cases[] = {{120, true, {0, 0, 20, 10}},
                 {120, true, {3, 2, 7, 9}},
                 {180, true, {19, 9, 20, 10}},
                 {240, true, {5, 0, 6, 10}},
                 {120, false, {3, 2, 7, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Scale << (c.Own ? " framed " : " ") << c.Area.Left << "," << c.Area.Top);
        const TFrame frame = TFrame::At(c.Scale, c.Own);
        const int w = 20 + frame.Width(), h = 10 + frame.Height();
        std::vector<std::uint32_t> buffer(std::size_t(w) * h, 0);
        const TRect damage = PresentInto(from, c.Area, {buffer.data(), w, h, w}, frame);
        // The smallest rectangle around all pixels that are no longer 0. A damage larger than this
        // would send too much, and a smaller one would leave old pixels on the screen.
        TRect changed;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (buffer[std::size_t(y) * w + x] != 0)
                    changed = changed.Union(Bounds(x, y, 1, 1));
        EXPECT_EQ(damage, changed);
        // At 180 the origin is (6, 35), so the layer's last pixel, {19, 9, 20, 10}, is damaged at
        // {25, 44, 26, 45}.
        EXPECT_EQ(damage, c.Area.Offset(frame.ClientOrigin()));

        std::vector<std::uint32_t> painted(std::size_t(w) * h, 0x00123456u);
        const TPixels all{painted.data(), w, h, w};
        // A view into the same memory: its data begins at the client's first pixel, but its rows
        // keep the whole window's stride. With the client's width as stride the layer would paint
        // slanted, over the frame.
        const TPixels client = ClientArea(all, frame, 20, 10);
        const TPoint o = frame.ClientOrigin();
        EXPECT_EQ(client.Data, painted.data() + std::size_t(o.Y) * w + o.X);
        EXPECT_EQ(client.Width, 20);
        EXPECT_EQ(client.Height, 10);
        EXPECT_EQ(client.Stride, w);
        // The colours must stay as they were painted, and the pixels outside the area must keep
        // their highest byte of 0.
        EXPECT_EQ(MarkOpaque(all, c.Area, frame), damage);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(painted[std::size_t(y) * w + x],
                          damage.Contains(x, y) ? 0xFF123456u : 0x00123456u)
                    << x << "," << y;
    }
}

// Rectangles that overlap or share a side become their common bounds, and empty ones are dropped.
// In the last case the third touches both others, so merging has to go on after the first hit, or
// two overlapping rectangles would remain.
TEST(WaylandPixels, RegionsMergeWhatTouchesAndStayFew) {
    struct {
        std::vector<TRect> Added;
        std::vector<TRect> Expected;
    } cases[] = {
        {{}, {}},
        {{{0, 0, 0, 5}}, {}},
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},  // side by side
        {{{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
        {{{0, 0, 10, 10}, {50, 50, 60, 60}}, {{0, 0, 10, 10}, {50, 50, 60, 60}}},
        {{{0, 0, 10, 10}, {50, 0, 60, 10}, {9, 0, 51, 10}}, {{0, 0, 60, 10}}},  // bridged
    };
    for (const auto& c : cases) {
        TRegion r;
        for (const TRect& x : c.Added) r.Add(x);
        EXPECT_EQ(r.Rects(), c.Expected);
    }
    TRegion many;
    // Twenty squares of 2 pixels, 8 apart, so none touch and only the limit can merge them. The
    // last ends at 192, which is where the expected bounds come from.
    for (int i = 0; i < 20; ++i) many.Add(Bounds(i * 10, i * 10, 2, 2));
    ASSERT_LE(many.Rects().size(), TRegion::MaxRects);
    TRect all;
    for (const TRect& x : many.Rects()) all = all.Union(x);
    EXPECT_EQ(all, (TRect{0, 0, 192, 192})) << "everything is still covered";
}

// The own frame around a client area of 246 x 248 at `scale`, with `title`.
test::TImage FrameImage(int scale, bool maximized, TFrame* geometry = nullptr,
                        const std::string& title = "Glidebox") {
    const TFrame frame = TFrame::At(scale, true);
    if (geometry) *geometry = frame;
    const int w = ScaledLength(246, scale) + frame.Width();
    const int h = ScaledLength(248, scale) + frame.Height();
    // The whole buffer starts with a marker colour that the frame does not use, so what the
    // drawing leaves alone can be told from what it covers.
    std::vector<std::uint32_t> px(std::size_t(w) * h, 0xFF123456u);
    auto face = FontSource().OpenFace({"MS Sans Serif", ScaledLength(11, scale), fsBold});
    DrawFrame({px.data(), w, h, w}, frame, CaptionOf(title, *face), maximized);
    test::TImage image{w, h, {}};
    // The test images hold colours alone, so the highest byte is dropped before they are compared
    // with the marker, the palette or a golden image.
    for (std::uint32_t p : px) image.Pixels.push_back(p & 0xFFFFFF);
    return image;
}

TEST(WaylandPixels, TheOwnFrameLeavesTheClientAreaAndIsOpaque) {
    for (int scale : {120, 150, 180, 240}) {
        SCOPED_TRACE(scale);
        TFrame frame;
        const test::TImage image = FrameImage(scale, false, &frame);
        // Worked out here from the border and the caption, not asked of the frame's own origin, so
        // that a mistake there cannot hide.
        const TRect client = Bounds(frame.Border, frame.Border + frame.Caption,
                                    ScaledLength(246, scale), ScaledLength(248, scale));
        for (int y = 0; y < image.Height; ++y)
            for (int x = 0; x < image.Width; ++x) {
                const std::uint32_t p = image.Pixels[std::size_t(y) * image.Width + x];
                // Both directions count: the frame must not paint into the client area, and it
                // must leave no pixel of its own undrawn, or whatever was in the buffer before
                // would show through.
                if (client.Contains(x, y))
                    ASSERT_EQ(p, 0x123456u) << x << "," << y;
                else
                    ASSERT_NE(p, 0x123456u) << x << "," << y;
            }
        // One-pixel bevels at every scale, the title bar's colour under the caption's text.
        EXPECT_EQ(image.Pixels[0], cl3DLight);
        EXPECT_EQ(image.Pixels[std::size_t(1) * image.Width + 1], clBtnHighlight);
        EXPECT_EQ(image.Pixels.back(), cl3DDkShadow);
        EXPECT_EQ(image.Pixels[std::size_t(2) * image.Width + 2], clBtnFace);
        EXPECT_EQ(image.Pixels[std::size_t(frame.Border + 1) * image.Width + image.Width / 2],
                  clActiveCaption);
    }
}

TEST(WaylandFrame, TheCaptionHasAGlyphForEachCodePoint) {
    // The caption must use this very face, as its glyphs are compared with the ones asked for
    // directly.
    auto face = FontSource().OpenFace({"MS Sans Serif", 11, fsBold});
    struct {
        const char* Title;
        std::u32string CodePoints;
    } cases[] = {{"Glidebox", U"Glidebox"},
                 {"\u00F8", U"\u00F8"},
                 {"a\u2014b", U"a\u2014b"},
                 {"\U0001F600!", U"\U0001F600!"},
                 {"\xC3(", U"\uFFFD("},  // a lead byte without its continuation
                 {"", U""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        const TCaptionText text = CaptionOf(c.Title, *face);
        EXPECT_EQ(text.Ascent, face->Ascent());
        // One glyph for a character, however many bytes it takes: the four bytes of U+1F600 are
        // one. A broken sequence becomes one U+FFFD and does not swallow what follows, so \xC3( is
        // two glyphs, the second the bracket.
        ASSERT_EQ(text.Glyphs.size(), c.CodePoints.size());
        for (std::size_t i = 0; i < text.Glyphs.size(); ++i) {
            const TGlyphMask want = face->Glyph(c.CodePoints[i]);
            EXPECT_EQ(text.Glyphs[i].Advance, want.Advance);
            EXPECT_EQ(text.Glyphs[i].Coverage, want.Coverage);
        }
    }
}

TEST(WaylandPixels, TheOwnFrameMatchesItsGoldenImages) {
    struct {
        int Scale;
        bool Maximized;
        const char* Title;
        const char* Name;
    } cases[] = {
        {120, false, "Glidebox", "wayland-frame-100"},
        {132, false, "Glidebox", "wayland-frame-110"},
        {180, false, "Glidebox", "wayland-frame-150"},
        {240, false, "Glidebox", "wayland-frame-200"},
        {360, false, "Glidebox", "wayland-frame-300"},
        {120, true, "Glidebox", "wayland-frame-100-maximized"},
        // Two- and three-byte characters: a glyph each, not one per byte.
        {120, false, "Gl\u00EFd\u00E9b\u00F8x \u2014 \u00C5\u00DF", "wayland-frame-100-non-ascii"}};
    test::TGlidebox g(42, false);  // the form only names the captions for other text sources
    for (const auto& c : cases) {
        const test::TImage image = FrameImage(c.Scale, c.Maximized, nullptr, c.Title);
        // Written before the comparison, so the picture is there to look at when it does not
        // match. As the check below does not stop the test, a single run yields all of them.
        test::WritePpm(image, test::ShotPath(c.Name));
        EXPECT_TRUE(test::MatchesGolden(image, c.Name, *g.form)) << c.Name;
    }
}

}  // namespace
