// A form's own scroll bars in the classic style. TScrollBar is one bar: an arrow button at each
// end, a checkered track and a raised thumb whose length is proportional to the visible part.
// TFormScrollBars is the form's pair, with the press, drag, repeat and wheel state that drives
// them. Neither is a control: the form places, paints and feeds them.
#pragma once

#include <cstdint>
#include <functional>

#include "vcl/Graphics.h"

namespace vcl {

class TScrollBar {
public:
    static constexpr int Thickness = 17;  // width of a vertical bar, height of a horizontal one
    static constexpr int MinThumb = 8;

    enum class TPart { None, LessArrow, MoreArrow, LessTrack, MoreTrack, Thumb };

    explicit TScrollBar(bool vertical) : vertical_(vertical) {}

    // Places the bar at `rect` (form client coordinates) for content `range` pixels long of
    // which `page` show; Position is kept within 0..range - page.
    void Layout(const TRect& rect, int range, int page);
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    const TRect& Rect() const { return rect_; }
    int Position() const { return position_; }
    int MaxPosition() const { return std::max(0, range_ - page_); }
    int Page() const { return page_; }
    // Sets Position, clamped; returns whether it changed.
    bool SetPosition(int position);

    TPart PartAt(int x, int y) const;
    TRect PartRect(TPart part) const;
    // The position that puts the thumb's leading edge `offset` pixels into the track.
    int PositionForThumbOffset(int offset) const;
    int ThumbOffset() const;  // the thumb's leading edge, in pixels into the track

    // The pressed part is drawn sunken.
    void SetPressed(TPart part) { pressed_ = part; }
    void Paint(TCanvas& canvas) const;

private:
    // Along the bar's axis: where the track starts and how long it is.
    int TrackStart() const;
    int TrackLength() const;
    int ArrowLength() const;
    int ThumbLength() const;
    TRect Along(int from, int length) const;  // a stretch of the bar along its axis

    bool vertical_;
    bool visible_ = false;
    TRect rect_;
    int range_ = 0, page_ = 0, position_ = 0;
    TPart pressed_ = TPart::None;
};

}  // namespace vcl

namespace vcl {

// A form's two scroll bars and what the mouse does to them. The horizontal bar runs along the
// bottom of the client area and the vertical one along its right edge, each taking
// TScrollBar::Thickness pixels from the view; a bar shows when the controls' extent is larger than
// the view, and one bar's room can make the other needed. The left button drags a thumb, pages on
// the track and steps by LineStep on an arrow, repeating after RepeatDelayMs every RepeatEveryMs
// while held over the part; the wheel scrolls WheelLines lines vertically, or horizontally with
// Shift or when only that bar shows. Every change of what shows is reported through Damage.
class TFormScrollBars {
public:
    static constexpr int LineStep = 8;
    static constexpr int WheelLines = 3;
    static constexpr int RepeatDelayMs = 400;
    static constexpr int RepeatEveryMs = 50;

    // Receives each rectangle (client coordinates) whose pixels change.
    std::function<void(const TRect&)> Damage;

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
    void Scroll(TScrollBar& bar, int position);
    void Changed(const TRect& r) {
        if (Damage) Damage(r);
    }

    TScrollBar horz_{false}, vert_{true};
    TRect client_;
    struct {
        TScrollBar* Bar = nullptr;  // the bar being operated with the left button
        TScrollBar::TPart Part = TScrollBar::TPart::None;
        int Grab = 0;  // for a thumb drag: the pointer's offset from the thumb's edge
        TPoint Pointer;
    } press_;
    std::uint64_t repeatDueMs_ = 0;
};

}  // namespace vcl
