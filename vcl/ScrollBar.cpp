#include "vcl/ScrollBar.h"

#include <tuple>

namespace vcl {

void TScrollBar::Layout(const TRect& rect, int range, int page) {
    rect_ = rect;
    range_ = std::max(range, 0);
    page_ = std::max(page, 0);
    SetPosition(position_);
}

bool TScrollBar::SetPosition(int position) {
    position = std::clamp(position, 0, MaxPosition());
    if (position == position_) return false;
    position_ = position;
    return true;
}

int TScrollBar::ArrowLength() const {
    int length = vertical_ ? rect_.Height() : rect_.Width();
    return std::min(Thickness, length / 2);
}
int TScrollBar::TrackStart() const { return ArrowLength(); }
int TScrollBar::TrackLength() const {
    int length = vertical_ ? rect_.Height() : rect_.Width();
    return std::max(0, length - 2 * ArrowLength());
}

// Proportional to the visible share, but never shorter than MinThumb; no thumb when the track
// has no room for one or there is nothing to scroll.
int TScrollBar::ThumbLength() const {
    int track = TrackLength();
    if (track < MinThumb || range_ <= page_ || range_ == 0) return 0;
    return std::clamp(int(long(track) * page_ / range_), MinThumb, track);
}

int TScrollBar::ThumbOffset() const {
    int room = TrackLength() - ThumbLength();
    int max = MaxPosition();
    return max == 0 ? 0 : int((long(room) * position_ + max / 2) / max);
}

int TScrollBar::PositionForThumbOffset(int offset) const {
    int room = TrackLength() - ThumbLength();
    if (room <= 0) return position_;
    offset = std::clamp(offset, 0, room);
    return int((long(offset) * MaxPosition() + room / 2) / room);
}

TRect TScrollBar::Along(int from, int length) const {
    if (vertical_) return {rect_.Left, rect_.Top + from, rect_.Right, rect_.Top + from + length};
    return {rect_.Left + from, rect_.Top, rect_.Left + from + length, rect_.Bottom};
}

TRect TScrollBar::PartRect(TPart part) const {
    int arrow = ArrowLength(), track = TrackLength(), thumb = ThumbLength();
    int thumbAt = TrackStart() + ThumbOffset();
    switch (part) {
        case TPart::LessArrow: return Along(0, arrow);
        case TPart::MoreArrow: return Along(arrow + track, arrow);
        case TPart::Thumb: return thumb ? Along(thumbAt, thumb) : TRect{};
        case TPart::LessTrack: return thumb ? Along(arrow, thumbAt - arrow) : Along(arrow, track);
        case TPart::MoreTrack:
            return thumb ? Along(thumbAt + thumb, arrow + track - thumbAt - thumb) : TRect{};
        case TPart::None: break;
    }
    return {};
}

TScrollBar::TPart TScrollBar::PartAt(int x, int y) const {
    if (!visible_ || !rect_.Contains(x, y)) return TPart::None;
    for (TPart p :
         {TPart::LessArrow, TPart::MoreArrow, TPart::Thumb, TPart::LessTrack, TPart::MoreTrack})
        if (PartRect(p).Contains(x, y)) return p;
    return TPart::None;
}

namespace {

// A classic raised button face: two-pixel edge, light outside top-left and dark outside
// bottom-right; pressed, a flat face inside a one-pixel shadow.
void ButtonFace(TCanvas& c, TRect r, bool pressed) {
    if (r.IsEmpty()) return;
    if (pressed) {
        c.Frame(r, {clBtnShadow, clBtnShadow, clBtnShadow, clBtnShadow});
        c.FillRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, clBtnFace);
        return;
    }
    c.Frame(r, {cl3DLight, cl3DLight, cl3DDkShadow, cl3DDkShadow});
    TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    c.Frame(inner, {clBtnHighlight, clBtnHighlight, clBtnShadow, clBtnShadow});
    c.FillRect({inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1}, clBtnFace);
}

// A solid triangle pointing up, down, left or right, centred in `r`: four rows of 7, 5, 3 and 1
// pixels (fewer in a small button), moved one pixel down and right when pressed.
void Arrow(TCanvas& c, TRect r, bool vertical, bool less, bool pressed) {
    int rows = std::clamp((std::min(r.Width(), r.Height()) - 6) / 2, 1, 4);
    int cx = r.Left + (r.Width() - 1) / 2 + (pressed ? 1 : 0);
    int cy = r.Top + (r.Height() - 1) / 2 + (pressed ? 1 : 0);
    for (int i = 0; i < rows; ++i) {
        int half = rows - 1 - i;                       // half-width of row i, counted from the base
        int along = (less ? -1 : 1) * (i - rows / 2);  // the apex points the arrow's way
        if (vertical)
            c.FillRect({cx - half, cy + along, cx + half + 1, cy + along + 1}, clWindowText);
        else
            c.FillRect({cx + along, cy - half, cx + along + 1, cy + half + 1}, clWindowText);
    }
}

}  // namespace

void TScrollBar::Paint(TCanvas& c) const {
    if (!visible_) return;
    for (TPart track : {TPart::LessTrack, TPart::MoreTrack}) {
        TRect t = PartRect(track);
        bool down = pressed_ == track;
        for (int y = t.Top; y < t.Bottom; ++y)  // the classic checkered track
            for (int x = t.Left; x < t.Right; ++x)
                c.FillRect({x, y, x + 1, y + 1}, (x + y) % 2
                                                     ? (down ? clWindowText : clBtnFace)
                                                     : (down ? clBtnShadow : clBtnHighlight));
    }
    ButtonFace(c, PartRect(TPart::Thumb), false);
    for (TPart arrow : {TPart::LessArrow, TPart::MoreArrow}) {
        bool down = pressed_ == arrow;
        ButtonFace(c, PartRect(arrow), down);
        Arrow(c, PartRect(arrow), vertical_, arrow == TPart::LessArrow, down);
    }
}

}  // namespace vcl

namespace vcl {

TRect TFormScrollBars::ViewRect(int clientWidth, int clientHeight) const {
    return {0, 0, clientWidth - (vert_.Visible() ? TScrollBar::Thickness : 0),
            clientHeight - (horz_.Visible() ? TScrollBar::Thickness : 0)};
}

void TFormScrollBars::Layout(int cw, int ch, int extentW, int extentH, bool enabled) {
    const int t = TScrollBar::Thickness;
    bool horz = false, vert = false;
    for (int pass = 0; enabled && pass < 2; ++pass) {  // one bar's room may call for the other
        horz = extentW > cw - (vert ? t : 0);
        vert = extentH > ch - (horz ? t : 0);
    }
    auto before = std::tuple(horz_.Visible(), vert_.Visible(), horz_.Position(), vert_.Position(),
                             horz_.Rect(), vert_.Rect(), client_);
    horz_.SetVisible(horz);
    vert_.SetVisible(vert);
    client_ = {0, 0, cw, ch};
    TRect view = ViewRect(cw, ch);
    horz_.Layout({0, view.Bottom, view.Right, ch}, horz ? extentW : 0, view.Width());
    vert_.Layout({view.Right, 0, cw, view.Bottom}, vert ? extentH : 0, view.Height());
    if (before != std::tuple(horz_.Visible(), vert_.Visible(), horz_.Position(), vert_.Position(),
                             horz_.Rect(), vert_.Rect(), client_))
        Changed(client_);
}

bool TFormScrollBars::Contains(TPoint p) const {
    return horz_.PartAt(p.X, p.Y) != TScrollBar::TPart::None ||
           vert_.PartAt(p.X, p.Y) != TScrollBar::TPart::None;
}

void TFormScrollBars::Scroll(TScrollBar& bar, int position) {
    if (bar.SetPosition(position)) Changed(client_);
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
        press_.Grab = bar == &vert_ ? p.Y - thumb.Top : p.X - thumb.Left;
    } else {
        bar->SetPressed(part);
        StepHeldPart();
        repeatDueMs_ = nowMs + RepeatDelayMs;
    }
    Changed(bar->Rect());
}

void TFormScrollBars::Move(TPoint p) {
    if (!press_.Bar) return;
    press_.Pointer = p;
    if (press_.Part != TScrollBar::TPart::Thumb) return;
    TScrollBar& bar = *press_.Bar;
    TRect less = bar.PartRect(TScrollBar::TPart::LessArrow);
    int offset = &bar == &vert_ ? p.Y - less.Bottom : p.X - less.Right;
    Scroll(bar, bar.PositionForThumbOffset(offset - press_.Grab));
}

void TFormScrollBars::Release() {
    if (!press_.Bar) return;
    press_.Bar->SetPressed(TScrollBar::TPart::None);
    Changed(press_.Bar->Rect());
    press_ = {};
    repeatDueMs_ = 0;
}

// One step of a held arrow or track, if the pointer is still over the part.
void TFormScrollBars::StepHeldPart() {
    TScrollBar& bar = *press_.Bar;
    if (bar.PartAt(press_.Pointer.X, press_.Pointer.Y) != press_.Part) return;
    using P = TScrollBar::TPart;
    switch (press_.Part) {
        case P::LessArrow: Scroll(bar, bar.Position() - LineStep); break;
        case P::MoreArrow: Scroll(bar, bar.Position() + LineStep); break;
        case P::LessTrack: Scroll(bar, bar.Position() - bar.Page()); break;
        case P::MoreTrack: Scroll(bar, bar.Position() + bar.Page()); break;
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
    repeatDueMs_ = nowMs + RepeatEveryMs;
}

void TFormScrollBars::Wheel(int notchesX, int notchesY, bool shift) {
    int vertical = notchesY, horizontal = notchesX;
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
