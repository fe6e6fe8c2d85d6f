#include "vcl/ScrollBar.h"

#include <cstdint>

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
    return std::min(thickness_, length / 2);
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
    if (track < MinThumb() || range_ <= page_ || range_ == 0) return 0;
    return std::clamp(int(std::int64_t(track) * page_ / range_), MinThumb(), track);
}

int TScrollBar::ThumbOffset() const {
    int room = TrackLength() - ThumbLength();
    int max = MaxPosition();
    return max == 0 ? 0 : int((std::int64_t(room) * position_ + max / 2) / max);
}

int TScrollBar::PositionForThumbOffset(int offset) const {
    int room = TrackLength() - ThumbLength();
    if (room <= 0) return position_;
    offset = std::clamp(offset, 0, room);
    return int((std::int64_t(offset) * MaxPosition() + room / 2) / room);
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

// A solid triangle pointing up, down, left or right, centred in `r`: `maxRows` rows of 2n - 1,
// ..., 3 and 1 pixels (fewer in a small button), moved one pixel down and right when pressed.
void Arrow(TCanvas& c, TRect r, int maxRows, bool vertical, bool less, bool pressed) {
    int rows = std::clamp((std::min(r.Width(), r.Height()) - 6) / 2, 1, maxRows);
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
        // Four rows at the default thickness.
        Arrow(c, PartRect(arrow), std::max(1, thickness_ * 4 / DefaultThickness), vertical_,
              arrow == TPart::LessArrow, down);
    }
}

}  // namespace vcl
