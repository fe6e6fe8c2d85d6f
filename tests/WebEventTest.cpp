// The web backend's pure parts on values made by hand: Pointer Events and wheel events turned
// into the seam's events, the scale of a devicePixelRatio and the canvas's CSS size, the pixels as
// an ImageData holds them, and the accessible tree as the page's ARIA elements take it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vcl/platform/web/WebEvents.h"

namespace {

using namespace vcl;
using namespace vcl::platform;
using namespace vcl::platform::web;

// Runs the web backend's pure conversions over tables of hand-made values and compares each result
// with a fixed expectation. TranslateInput takes a TPointerState beside the event, and that state
// carries what earlier events left behind. So the mouse table builds a fresh state per row, while
// the touch script shares one across its steps and the wheel table one across each row's events.
// Scales are in 120ths, so 120 is one to one and 180 is 1.5. The remaining tests cover sizes,
// pixel bytes and the JSON of the accessible tree, which need no state.
TPointerInput Pointer(TInputKind kind, TPointerType type, int button, unsigned buttons, double x,
                      double y, int id = 1) {
    TPointerInput in;
    in.Kind = kind;
    in.Type = type;
    in.Button = button;
    in.Buttons = buttons;
    in.X = x;
    in.Y = y;
    in.PointerId = id;
    return in;
}

// Positions are scaled first and then floored, not truncated: 40.75 at 180 is 61.125 and gives 61,
// while -3.5 at 120 gives -4. A NaN lands on the lower limit, -32768.
TEST(WebEvents, MouseButtonsAndPositionsAtEachScale) {
    using K = TInputKind;
    constexpr auto M = TPointerType::Mouse;
    struct {
        TPointerInput In;
        int Scale;
        TEventKind Kind;
        // Compared only for ButtonDown and ButtonUp; in the Motion and CaptureLost rows Left is a
        // filler.
        TButton Button;
        int X, Y;
    } cases[] = {
        {Pointer(K::Down, M, 0, 1, 30.5, 40.75), 120, TEventKind::ButtonDown, TButton::Left, 30,
         40},
        {Pointer(K::Up, M, 0, 0, 30.5, 40.75), 120, TEventKind::ButtonUp, TButton::Left, 30, 40},
        {Pointer(K::Down, M, 1, 4, 0, 0), 120, TEventKind::ButtonDown, TButton::Middle, 0, 0},
        {Pointer(K::Down, M, 2, 2, 245.99, 247.5), 120, TEventKind::ButtonDown, TButton::Right, 245,
         247},
        {Pointer(K::Down, M, 3, 8, 1, 1), 120, TEventKind::ButtonDown, TButton::Other, 1, 1},
        {Pointer(K::Down, M, 0, 1, 30.5, 40.75), 180, TEventKind::ButtonDown, TButton::Left, 45,
         61},  // floor(x * 1.5)
        {Pointer(K::Down, M, 0, 1, 100, 100), 132, TEventKind::ButtonDown, TButton::Left, 110, 110},
        {Pointer(K::Down, M, 0, 1, 30.5, 40.75), 240, TEventKind::ButtonDown, TButton::Left, 61,
         81},
        // Captured outside the canvas: negative, and held to the seam's 16 bits.
        {Pointer(K::Up, M, 0, 0, -3.5, 1e9), 120, TEventKind::ButtonUp, TButton::Left, -4, 32767},
        {Pointer(K::Move, M, -1, 0, -1e9, NAN), 120, TEventKind::Motion, TButton::Left, -32768,
         -32768},
        // A second button while one is held: the DOM's chord, a move with the button set.
        {Pointer(K::Move, M, 2, 3, 5, 6), 120, TEventKind::ButtonDown, TButton::Right, 5, 6},
        {Pointer(K::Move, M, 2, 1, 5, 6), 120, TEventKind::ButtonUp, TButton::Right, 5, 6},
        {Pointer(K::Move, M, 1, 5, 5, 6), 120, TEventKind::ButtonDown, TButton::Middle, 5, 6},
        {Pointer(K::Cancel, M, -1, 0, 5, 6), 120, TEventKind::CaptureLost, TButton::Left, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.In.Button << " at " << c.Scale << " kind "
                                        << int(c.In.Kind));
        // A fresh state per row keeps the rows independent. It also means a mouse release is
        // reported with no press seen before it, unlike touch and pen. For the chord rows the
        // Buttons mask alone decides: button 2 has bit 2, so mask 3 is a press and mask 1 a
        // release; button 1 has bit 4, so mask 5 is a press.
        TPointerState state;
        TEvent e;
        ASSERT_TRUE(TranslateInput(c.In, state, c.Scale, e));
        EXPECT_EQ(e.Kind, c.Kind);
        if (c.Kind == TEventKind::ButtonDown || c.Kind == TEventKind::ButtonUp) {
            EXPECT_EQ(e.Button, c.Button);
        }
        // A lost capture has no position to check, so the zeros in its row are not compared.
        if (c.Kind != TEventKind::CaptureLost) {
            EXPECT_EQ(e.X, c.X);
            EXPECT_EQ(e.Y, c.Y);
        }
    }
}

TEST(WebEvents, ModifiersAndTime) {
    TPointerInput in = Pointer(TInputKind::Down, TPointerType::Mouse, 0, 1, 1, 1);
    in.Shift = in.Alt = true;
    in.TimeMs = 4294967296.0 + 1234.7;  // a page open for seven weeks: the stamp wraps
    TPointerState state;
    TEvent e;
    ASSERT_TRUE(TranslateInput(in, state, 120, e));
    EXPECT_EQ(e.Modifiers, unsigned(ssShift | ssAlt));
    // The stamp is reduced modulo 2^32 and its fraction dropped: 4294967296 + 1234.7 leaves 1234.
    EXPECT_EQ(e.TimeMs, 1234u);
    in.Shift = in.Alt = false;
    in.Ctrl = true;
    in.TimeMs = -5;
    // The same state and event are used again, so the modifiers must be replaced rather than added
    // to: Shift and Alt may not survive from the first call. A negative time becomes 0 instead of
    // wrapping to a huge stamp.
    ASSERT_TRUE(TranslateInput(in, state, 120, e));
    EXPECT_EQ(e.Modifiers, unsigned(ssCtrl));
    EXPECT_EQ(e.TimeMs, 0u);
}

// Touch and pen: the first pointer is the left button; others are ignored while it is down.
TEST(WebEvents, TouchAndPenActAsTheLeftButtonOfTheFirstPointer) {
    using K = TInputKind;
    for (TPointerType type : {TPointerType::Touch, TPointerType::Pen}) {
        SCOPED_TRACE(int(type));
        struct {
            TPointerInput In;
            bool Seen;
            TEventKind Kind;
        } script[] = {
            {Pointer(K::Move, type, -1, 0, 9, 9, 7), false, {}},  // a pen hovering: nothing
            {Pointer(K::Down, type, 0, 1, 10, 20, 7), true, TEventKind::ButtonDown},
            {Pointer(K::Down, type, 0, 1, 50, 50, 8), false, {}},  // a second finger
            {Pointer(K::Move, type, -1, 1, 51, 51, 8), false, {}},
            {Pointer(K::Move, type, -1, 1, 12, 22, 7), true, TEventKind::Motion},
            {Pointer(K::Move, type, 2, 3, 12, 22, 7), false, {}},  // a pen's barrel button
            {Pointer(K::Up, type, 0, 0, 50, 50, 8), false, {}},
            {Pointer(K::Up, type, 0, 0, 13, 23, 7), true, TEventKind::ButtonUp},
            {Pointer(K::Move, type, -1, 0, 14, 24, 7), false, {}},  // up: no longer followed
            {Pointer(K::Down, type, 0, 1, 30, 30, 9), true, TEventKind::ButtonDown},
            {Pointer(K::Cancel, type, -1, 0, 30, 30, 9), true, TEventKind::CaptureLost},
            {Pointer(K::Up, type, 0, 0, 30, 30, 9), false, {}},
            {Pointer(K::Down, type, 0, 1, 31, 31, 10), true, TEventKind::ButtonDown},
        };
        // One state serves the whole script, so the order of the rows matters. Pointer 7 is
        // followed from its press to its release, and 8 is ignored meanwhile. A cancel ends the
        // following just as a release does: the later Up of 9 is dropped and 10 can press.
        TPointerState state;
        int step = 0;
        for (const auto& s : script) {
            SCOPED_TRACE(step++);
            TEvent e;
            // This stops the test at the first wrong answer, since later steps depend on the state
            // this one leaves.
            ASSERT_EQ(TranslateInput(s.In, state, 180, e), s.Seen);
            if (!s.Seen) continue;
            EXPECT_EQ(e.Kind, s.Kind);
            EXPECT_EQ(e.Button, TButton::Left);
            if (s.Kind != TEventKind::CaptureLost) {
                // Scale 180 is a factor of 1.5. Truncating equals flooring here only because the
                // script's positions are positive: 13 becomes 19.5 and then 19.
                EXPECT_EQ(e.X, int(s.In.X * 1.5));
            }
        }
    }
}

// One notch is 100 in mode 0 (pixels), 3 in mode 1 (lines) and 1 in mode 2 (pages). Non-finite
// deltas report nothing, and a huge one is held to 1000 notches.
TEST(WebEvents, WheelInNotches) {
    struct {
        std::vector<std::pair<double, double>> Deltas;  // x, y of each event
        int Mode;
        std::vector<std::pair<int, int>> Notches;  // those reported, in order
    } cases[] = {
        {{{0, 100}, {0, -100}}, 0, {{0, 1}, {0, -1}}},
        {{{0, 300}}, 0, {{0, 3}}},
        {{{100, 0}}, 0, {{1, 0}}},
        {{{0, 40}, {0, 40}, {0, 40}}, 0, {{0, 1}}},  // a touchpad's small steps add up
        {{{0, 3}, {0, -6}}, 1, {{0, 1}, {0, -2}}},   // lines
        {{{0, 1}}, 2, {{0, 1}}},                     // pages
        {{{0, 99}}, 0, {}},
        {{{0, NAN}, {0, INFINITY}}, 0, {}},
        {{{0, 1e300}}, 0, {{0, 1000}}},
    };
    for (const auto& c : cases) {
        // The unreported part of a notch lives in the state, so a row's events share one: 40, 80,
        // then 120 completes a notch on the third event. A new state per row keeps the 99 of one
        // row out of the next.
        TPointerState state;
        std::vector<std::pair<int, int>> got;
        for (auto [dx, dy] : c.Deltas) {
            TPointerInput in;
            in.Kind = TInputKind::Wheel;
            in.DeltaX = dx;
            in.DeltaY = dy;
            in.DeltaMode = c.Mode;
            TEvent e;
            // False means no whole notch has come together yet, so got holds only the events that
            // reported something.
            if (TranslateInput(in, state, 120, e)) {
                EXPECT_EQ(e.Kind, TEventKind::Wheel);
                got.emplace_back(e.WheelX, e.WheelY);
            }
        }
        // The message reads the first delta, so each row needs at least one.
        EXPECT_EQ(got, c.Notches) << c.Deltas.front().second << " in mode " << c.Mode;
    }
}

TEST(WebEvents, ScaleOfARatioAndTheCanvasSize) {
    const struct {
        // The ratio is multiplied by 120 and must come out whole even when it is a widened float:
        // 1.100000023841858 gives 132. Zero, negative and non-finite ratios fall back to 120.
        double Ratio;
        int Scale;
    } scales[] = {{1, 120},    {1.5, 180}, {2, 240},       {1.100000023841858, 132},
                  {1.25, 150}, {0.5, 60},  {3, 360},       {0, 120},
                  {-1, 120},   {NAN, 120}, {INFINITY, 120}};
    for (const auto& s : scales) EXPECT_EQ(ScaleForRatio(s.Ratio), s.Scale) << s.Ratio;
    // The form's 246 x 248 at each ratio the tests use, laid out at its logical size.
    const struct {
        int Scale, Width, Height;
    } sizes[] = {{120, 246, 248}, {180, 369, 372}, {240, 492, 496}};
    // Checks the round trip: 246 at 180 is 369 device pixels, and 369 / 1.5 is 246 again.
    for (const auto& s : sizes) {
        EXPECT_EQ(ScaledLength(246, s.Scale), s.Width);
        EXPECT_EQ(ScaledLength(248, s.Scale), s.Height);
        EXPECT_DOUBLE_EQ(CssLength(s.Width, s.Scale), 246);
        EXPECT_DOUBLE_EQ(CssLength(s.Height, s.Scale), 248);
    }
    // A CSS length is not rounded to whole pixels: 271 device pixels at 110 % are about 246.36.
    EXPECT_DOUBLE_EQ(CssLength(271, 132), 271 / 1.1);
}

TEST(WebPixels, AreaAsRgbaRows) {
    std::vector<std::uint32_t> buffer(4 * 3);
    // Each pixel gets its own colour, so a wrong index shows in the bytes: index 9 holds 0xA141E0
    // and index 10 holds 0xB16210.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = 0x102030u * std::uint32_t(i + 1);
    buffer[5] = 0xFF00FFu;
    buffer[6] = 0xAB123456u;             // the unused top byte is not copied
    TPixels px{buffer.data(), 3, 3, 4};  // a stride wider than the width
    std::vector<std::uint8_t> rgba;
    // Right and bottom are exclusive, so this takes columns 1 and 2 of rows 1 and 2. With a stride
    // of 4 those are indices 5, 6, 9 and 10, written as red, green, blue and an alpha of 0xFF.
    ToRgba(px, {1, 1, 3, 3}, rgba);
    const std::vector<std::uint8_t> expected = {0xFF, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0xFF,
                                                0xA1, 0x41, 0xE0, 0xFF, 0xB1, 0x62, 0x10, 0xFF};
    EXPECT_EQ(rgba, expected);
    // The vector still holds 16 bytes from the first call, so an empty area has to clear it.
    ToRgba(px, {0, 0, 0, 0}, rgba);
    EXPECT_TRUE(rgba.empty());
}

TEST(WebAccessible, TreeAsAriaJson) {
    TAccessibleTree tree;
    TAccessibleNode window;
    window.Id = 1;
    window.Role = TAccessibleRole::Window;
    window.Name = "Glidebox";
    window.Bounds = {0, 0, 369, 372};
    window.Children = {1};
    TAccessibleNode field;
    field.Id = 7;
    // Parent and Children are indices into Nodes, not Ids. The JSON gives the parent's Id instead,
    // so index 0 comes out as 1, and the window's own parent as 0.
    field.Parent = 0;
    field.Name = "Field";
    field.Bounds = {12, 48, 312, 348};
    field.Children = {2};
    TAccessibleNode red;
    red.Id = 9;
    red.Parent = 1;
    red.Name = "Red \"square\"\\";
    red.Text = "X\n\x01";
    red.Bounds = {15, 51, 45, 81};
    tree.Nodes = {window, field, red};
    // Bounds are device pixels in the window, but the JSON places each node relative to its parent
    // in CSS pixels: red's left is (15 - 12) / 1.5 = 2 and its width 30 / 1.5 = 20.
    EXPECT_EQ(AriaJson(tree, 180),
              "[{\"id\":1,\"parent\":0,\"role\":\"region\",\"name\":\"Glidebox\",\"text\":\"\","
              "\"left\":0,\"top\":0,\"width\":246,\"height\":248},"
              "{\"id\":7,\"parent\":1,\"role\":\"group\",\"name\":\"Field\",\"text\":\"\","
              "\"left\":8,\"top\":32,\"width\":200,\"height\":200},"
              "{\"id\":9,\"parent\":7,\"role\":\"group\",\"name\":\"Red \\\"square\\\"\\\\\","
              "\"text\":\"X\\u000a\\u0001\",\"left\":2,\"top\":2,\"width\":20,\"height\":20}]");
    EXPECT_EQ(AriaJson({}, 120), "[]");
    // Lengths to a thousandth of a CSS pixel, at 110 %: 13 device pixels are 11.818.
    tree.Nodes = {window};
    // The window is now the only node, so its child index 1 would point past the end of Nodes.
    tree.Nodes[0].Children.clear();
    tree.Nodes[0].Bounds = {0, 0, 13, 1};
    EXPECT_EQ(AriaJson(tree, 132),
              "[{\"id\":1,\"parent\":0,\"role\":\"region\",\"name\":\"Glidebox\",\"text\":\"\","
              "\"left\":0,\"top\":0,\"width\":11.818,\"height\":0.909}]");
}

}  // namespace
