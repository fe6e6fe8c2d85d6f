// A form's two scroll bars and what the mouse does to them.
#pragma once

#include <cstdint>
#include <functional>

#include "vcl/ScrollBar.h"

namespace vcl {

// The horizontal bar runs along the bottom of the client area and the vertical one along its
// right edge, each taking Thickness() pixels from the view; a bar shows when the controls' extent
// is larger than the view, and one bar's room can make the other needed. The left button drags a
// thumb, pages on the track and steps by LineStep on an arrow, repeating after RepeatDelayMs
// every RepeatEveryMs while held over the part; the wheel scrolls WheelLines lines vertically, or
// horizontally with Shift or when only that bar shows. Every change of what shows is reported
// through Damage.
//
// Pointer positions may be any int: the arithmetic on them is done wide enough not to overflow.
class TFormScrollBars {
public:
    static constexpr int LineStep = 8;
    static constexpr int WheelLines = 3;
    static constexpr int RepeatDelayMs = 400;
    static constexpr int RepeatEveryMs = 50;

    // Receives each rectangle (client coordinates) whose pixels change.
    std::function<void(const TRect&)> Damage;

    // The bars' thickness (TScrollBar::Thickness), TScrollBar::DefaultThickness until set; it
    // takes effect at the next Layout.
    int Thickness() const { return thickness_; }
    void SetThickness(int thickness) { thickness_ = std::max(thickness, 1); }

    const TScrollBar& Horz() const { return horz_; }
    const TScrollBar& Vert() const { return vert_; }
    // Where the controls' origin lies in the client area.
    TPoint Origin() const { return {-horz_.Position(), -vert_.Position()}; }
    // The part of a client area of `clientWidth` x `clientHeight` that the bars leave.
    TRect ViewRect(int clientWidth, int clientHeight) const;

    // Shows, hides and places the bars for a client area and the controls' extent.
    void Layout(int clientWidth, int clientHeight, int extentWidth, int extentHeight, bool enabled);
    // Whether (x, y) lies on a bar.
    bool Contains(TPoint p) const;
    bool Held() const { return press_.Bar != nullptr; }

    // The left button pressed at `p`, on a bar, at `nowMs`.
    void Press(TPoint p, std::uint64_t nowMs);
    void Move(TPoint p);
    // The left button released: ends the press.
    void Release();
    void Wheel(int notchesX, int notchesY, bool shift);
    // Milliseconds until the held part repeats (-1: nothing held), and repeating when it is due.
    int TimerDelayMs(std::uint64_t nowMs) const;
    void RunTimers(std::uint64_t nowMs);

    void Paint(TCanvas& canvas, int clientWidth, int clientHeight) const;

private:
    void StepHeldPart();
    // Moves `bar` towards `position`, clamped to its range.
    void Scroll(TScrollBar& bar, std::int64_t position);
    void ReportDamage(const TRect& r) {
        if (Damage) Damage(r);
    }

    int thickness_ = TScrollBar::DefaultThickness;
    TScrollBar horz_{false}, vert_{true};
    TRect client_;
    struct {
        TScrollBar* Bar = nullptr;  // the bar being operated with the left button
        TScrollBar::TPart Part = TScrollBar::TPart::None;
        int Grab = 0;  // for a thumb drag: the pointer's offset from the thumb's edge
        TPoint Pointer;
    } press_;
    std::uint64_t repeatDueMs_ = 0;  // 0: no repeat pending
};

}  // namespace vcl
