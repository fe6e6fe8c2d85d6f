/*
 * Decides which of a form's two scroll bars show and turns presses, drags, wheel turns and elapsed
 * time into scroll positions. Layout must run before the mouse methods, as it places the bars they
 * test against. Press fills press_, which Move, StepHeldPart and RunTimers work from until Release
 * clears it. Position changes go through Scroll, which clamps them and reports the whole client
 * area as damaged.
 */
#include "vcl/FormScrollBars.h"

#include <climits>
#include <tuple>

namespace vcl {

TRect TFormScrollBars::ViewRect(int clientWidth, int clientHeight) const {
    return {0, 0, clientWidth - (vert_.Visible() ? vert_.Thickness() : 0),
            clientHeight - (horz_.Visible() ? horz_.Thickness() : 0)};
}

void TFormScrollBars::Layout(int cw, int ch, int extentW, int extentH, bool enabled) {
    const int t = thickness_;
    bool horz = false, vert = false;
    // Two passes settle it, as a bar can only be switched on by the other. With a 200 x 100
    // client, t = 16 and an extent of 190 x 150, the first pass turns on only vert; the second
    // finds 190 > 184 and turns on horz too.
    for (int pass = 0; enabled && pass < 2; ++pass) {  // one bar's room may call for the other
        horz = extentW > cw - (vert ? t : 0);
        vert = extentH > ch - (horz ? t : 0);
    }
    // A copy of the old state, compared at the end so that a layout that changes none of it
    // reports no damage.
    auto before = std::tuple(horz_.Visible(), vert_.Visible(), horz_.Position(), vert_.Position(),
                             horz_.Rect(), vert_.Rect(), client_, horz_.Thickness());
    horz_.SetThickness(t);
    vert_.SetThickness(t);
    horz_.SetVisible(horz);
    vert_.SetVisible(vert);
    client_ = {0, 0, cw, ch};
    // ViewRect reads the visibility and thickness set just above, so it must come after them.
    TRect view = ViewRect(cw, ch);
    horz_.Layout({0, view.Bottom, view.Right, ch}, horz ? extentW : 0, view.Width());
    vert_.Layout({view.Right, 0, cw, view.Bottom}, vert ? extentH : 0, view.Height());
    if (before != std::tuple(horz_.Visible(), vert_.Visible(), horz_.Position(), vert_.Position(),
                             horz_.Rect(), vert_.Rect(), client_, horz_.Thickness()))
        ReportDamage(client_);
}

bool TFormScrollBars::Contains(TPoint p) const {
    return horz_.PartAt(p.X, p.Y) != TScrollBar::TPart::None ||
           vert_.PartAt(p.X, p.Y) != TScrollBar::TPart::None;
}

void TFormScrollBars::Scroll(TScrollBar& bar, std::int64_t position) {
    if (bar.SetPosition(int(std::clamp<std::int64_t>(position, 0, bar.MaxPosition()))))
        ReportDamage(client_);
}

// Grabs the thumb, or steps and starts repeating.
void TFormScrollBars::Press(TPoint p, std::uint64_t nowMs) {
    TScrollBar* bar = horz_.PartAt(p.X, p.Y) != TScrollBar::TPart::None   ? &horz_
                      : vert_.PartAt(p.X, p.Y) != TScrollBar::TPart::None ? &vert_
                                                                          : nullptr;
    if (!bar) return;
    TScrollBar::TPart part = bar->PartAt(p.X, p.Y);
    press_ = {bar, part, 0, p};
    if (part == TScrollBar::TPart::Thumb) {
        TRect thumb = bar->PartRect(part);
        // Keeps the thumb from jumping to the pointer: pressed at 47 with its top at 40, Grab is
        // 7, and Move subtracts it again.
        press_.Grab = bar == &vert_ ? p.Y - thumb.Top : p.X - thumb.Left;
    } else {
        bar->SetPressed(part);
        StepHeldPart();
        repeatDueMs_ = nowMs + RepeatDelayMs;
    }
    ReportDamage(bar->Rect());
}

void TFormScrollBars::Move(TPoint p) {
    if (!press_.Bar) return;
    // Recorded for arrows and tracks too, since StepHeldPart checks it on each repeat.
    press_.Pointer = p;
    if (press_.Part != TScrollBar::TPart::Thumb) return;
    TScrollBar& bar = *press_.Bar;
    TRect less = bar.PartRect(TScrollBar::TPart::LessArrow);
    std::int64_t offset =
        (&bar == &vert_ ? std::int64_t(p.Y) - less.Bottom : std::int64_t(p.X) - less.Right) -
        press_.Grab;
    Scroll(bar,
           bar.PositionForThumbOffset(int(std::clamp<std::int64_t>(offset, INT_MIN, INT_MAX))));
}

void TFormScrollBars::Release() {
    if (!press_.Bar) return;
    press_.Bar->SetPressed(TScrollBar::TPart::None);
    ReportDamage(press_.Bar->Rect());
    press_ = {};
    repeatDueMs_ = 0;
}

// One step of a held arrow or track, if the pointer is still over the part.
void TFormScrollBars::StepHeldPart() {
    TScrollBar& bar = *press_.Bar;
    // The timer keeps running while the pointer is elsewhere, so stepping resumes when it returns.
    // Paging also pauses once the thumb has arrived under the pointer.
    if (bar.PartAt(press_.Pointer.X, press_.Pointer.Y) != press_.Part) return;
    using P = TScrollBar::TPart;
    switch (press_.Part) {
        case P::LessArrow: Scroll(bar, std::int64_t(bar.Position()) - LineStep); break;
        case P::MoreArrow: Scroll(bar, std::int64_t(bar.Position()) + LineStep); break;
        case P::LessTrack: Scroll(bar, std::int64_t(bar.Position()) - bar.Page()); break;
        case P::MoreTrack: Scroll(bar, std::int64_t(bar.Position()) + bar.Page()); break;
        default: break;
    }
}

int TFormScrollBars::TimerDelayMs(std::uint64_t nowMs) const {
    if (!repeatDueMs_) return -1;
    return repeatDueMs_ <= nowMs ? 0 : int(repeatDueMs_ - nowMs);
}

void TFormScrollBars::RunTimers(std::uint64_t nowMs) {
    if (!repeatDueMs_ || nowMs < repeatDueMs_ || !press_.Bar) return;
    StepHeldPart();
    // Counted from now, not from the missed due time, so a late call makes one step and no burst
    // to catch up.
    repeatDueMs_ = nowMs + RepeatEveryMs;
}

void TFormScrollBars::Wheel(int notchesX, int notchesY, bool shift) {
    std::int64_t vertical = notchesY, horizontal = notchesX;
    // After the swap a plain wheel turn moves the horizontal bar. One notch is 3 * 8 = 24 pixels.
    if (shift || !vert_.Visible()) std::swap(vertical, horizontal);
    if (vertical) Scroll(vert_, vert_.Position() + vertical * WheelLines * LineStep);
    if (horizontal) Scroll(horz_, horz_.Position() + horizontal * WheelLines * LineStep);
}

void TFormScrollBars::Paint(TCanvas& canvas, int clientWidth, int clientHeight) const {
    horz_.Paint(canvas);
    vert_.Paint(canvas);
    if (horz_.Visible() && vert_.Visible()) {
        TRect view = ViewRect(clientWidth, clientHeight);
        canvas.FillRect({view.Right, view.Bottom, clientWidth, clientHeight}, clBtnFace);
    }
}

}  // namespace vcl
