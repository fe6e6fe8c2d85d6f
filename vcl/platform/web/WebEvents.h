// The web backend's pure parts: the page's Pointer Events and wheel events turned into the seam's
// events, the scale a devicePixelRatio sets, the canvas's sizes, the pixels as a canvas takes them
// and the accessible tree as the page's ARIA elements describe it. Nothing here touches a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/platform/Platform.h"

namespace vcl::platform::web {

// One input event of the canvas, as the page's glue records it from a PointerEvent or WheelEvent.
enum class TInputKind { Down, Up, Move, Cancel, Wheel };
enum class TPointerType { Mouse, Pen, Touch };
struct TPointerInput {
    TInputKind Kind = TInputKind::Move;
    int PointerId = 0;
    TPointerType Type = TPointerType::Mouse;
    // The DOM's button that changed (0 main, 1 auxiliary, 2 secondary, 3 back, 4 forward; -1
    // none, as in a plain move) and the buttons held after the event (bit 0 main, bit 1
    // secondary, bit 2 auxiliary).
    int Button = -1;
    unsigned Buttons = 0;
    double X = 0, Y = 0;  // in CSS pixels from the canvas's top-left corner
    bool Shift = false, Ctrl = false, Alt = false;
    double TimeMs = 0;  // the event's timeStamp
    // Wheel: the deltas and the unit they count in (the DOM's deltaMode: 0 pixels, 1 lines,
    // 2 pages).
    double DeltaX = 0, DeltaY = 0;
    int DeltaMode = 0;
};

// What the translation keeps between events: the touch or pen pointer that acts as the left
// button (-1 while none is down), and the wheel's part of a notch not yet reported.
struct TPointerState {
    int ActivePointer = -1;
    double WheelRestX = 0, WheelRestY = 0;
};

// A wheel notch in each of the DOM's units: what Chromium and Firefox send for one notch of a
// mouse's wheel (100 pixels, 3 lines, a page). A finer device's deltas add up to notches.
constexpr double PixelsPerNotch = 100, LinesPerNotch = 3;

// Translates `in` into `e` for a canvas drawn at `scale` (120ths: its backing store is scale/120
// device pixels per CSS pixel). Returns false for what the layer does not see. The mouse's main,
// auxiliary and secondary buttons are Left, Middle and Right, back and forward Other; a press of a
// second mouse button while one is held comes as a move whose Button is set (the DOM's chord) and
// is a press or a release by Buttons. A touch or a pen acts as the left button: its first pointer
// presses, moves and releases, and every other pointer is ignored while it is down; a cancelled
// touch or pen is a capture loss. Positions are in device pixels, rounded down and held to the
// seam's 16 bits. The wheel reports whole notches, down and right positive, and keeps the rest.
bool TranslateInput(const TPointerInput& in, TPointerState& state, int scale, TEvent& e);

// The scale in 120ths of a devicePixelRatio, rounded to the nearest (a zoom of 110 % gives
// 1.100000023841858, 132); ScaleOne for a ratio that is not a positive finite number.
int ScaleForRatio(double devicePixelRatio);

// The length in CSS pixels of a canvas `device` pixels long at `scale`: its backing store is
// drawn 1:1 onto the screen's pixels when the canvas is laid out at this length.
double CssLength(int device, int scale);

// Copies `area` of `pixels` (0x00RRGGBB) into `rgba` as an ImageData holds it: rows of the area's
// width packed, each pixel the bytes R, G, B, 255. `rgba` is resized to fit.
void ToRgba(const TPixels& pixels, const TRect& area, std::vector<std::uint8_t>& rgba);

// The accessible tree as the page mirrors it over the canvas, in JSON: an array of the nodes in
// the tree's order, each {"id", "parent" (0 for the window), "role" (the ARIA role: "region" for
// the window, "group" for a panel), "name", "text", "left", "top", "width", "height" (CSS pixels
// at `scale`, relative to the parent's box)}.
std::string AriaJson(const TAccessibleTree& tree, int scale);

}  // namespace vcl::platform::web
