// The headless backend: windows are in-memory pixel buffers and input is a script of events that
// tests queue. Time is virtual: the clock is the newest window's ClockMs, and waiting for an event
// with a timeout when none is queued moves it on by the timeout. When a window's script runs out,
// waiting without a timeout reports a close request, so a program run to completion ends by itself.
//
// It is a strict fake of the seam: what Platform.h forbids ends the process with a message instead
// of being repaired, so a test fails on it. A Present whose area is not inside the buffer or holds
// a pixel the layer left unpainted (platform::UnpaintedPixel), a layer that keeps waiting 0 ms
// with nothing queued (a timer that stays due, spinning), and one that waits again after
// AccessibleWanted without offering its tree, abort.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "vcl/platform/Platform.h"

namespace vcl::headless {

// A headless window: what it shows, what it has been asked to do, and its script of events.
class TScriptedWindow {
public:
    platform::TWindowOptions Options;
    bool Shown = false;
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;  // what has been presented, 0x00RRGGBB
    std::vector<TRect> Presents;        // every rectangle presented, in order
    std::uint64_t PresentedBytes = 0;
    platform::TIconImage Icon;    // as SetIcon gave it
    int PresentsBeforeIcon = -1;  // how many Presents came before SetIcon; -1: none came yet
    std::deque<platform::TEvent> Queue;
    std::uint32_t ClockMs = 1000;  // the timestamp given to the next scripted event

    std::uint32_t Pixel(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }

    // Scripting helpers; each event is stamped with ClockMs, which then advances by `gapMs`: 10 ms
    // after a press or a move and 700 ms after a release, so that separate clicks never make a
    // double click unless a test sets the clock back.
    void Push(platform::TEvent e, std::uint32_t gapMs = 100);
    void Press(int x, int y, platform::TButton b = platform::TButton::Left, unsigned mods = 0);
    void Release(int x, int y, platform::TButton b = platform::TButton::Left, unsigned mods = 0);
    void Move(int x, int y);
    // A press and release at one point.
    void Click(int x, int y, platform::TButton b = platform::TButton::Left, unsigned mods = 0);
    void Resize(int clientWidth, int clientHeight);
    void Close();
    // The desktop's scale (in 120ths) changes, as when the user picks another one.
    void ChangeScale(int scale);
    // The client sizes the layer asked for, in order.
    std::vector<std::pair<int, int>> RequestedSizes;

    // An assistive tool starts reading the window (AccessibleWanted is queued): from then on the
    // window takes every tree the layer offers, into Accessible.
    void StartReader();
    bool Reading = false;
    std::vector<platform::TAccessibleUpdate> Accessible;
};

// The window opened most recently, or null before the first one.
TScriptedWindow* LastWindow();

// A platform whose windows are scripted windows, on a display of `scale` (120ths).
std::unique_ptr<platform::IPlatform> CreatePlatform(int scale = platform::ScaleOne);

}  // namespace vcl::headless
