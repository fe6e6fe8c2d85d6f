// One scroll bar in the classic style: an arrow button at each end, a checkered track and a
// raised thumb whose length is proportional to the visible part. It is not a control: its owner
// places, paints and feeds it.
#pragma once

#include "vcl/Graphics.h"

namespace vcl {

class TScrollBar {
public:
    static constexpr int DefaultThickness = 17;

    enum class TPart { None, LessArrow, MoreArrow, LessTrack, MoreTrack, Thumb };

    explicit TScrollBar(bool vertical) : vertical_(vertical) {}

    // The bar's breadth: the width of a vertical bar, the height of a horizontal one, and the
    // length of its arrow buttons while the bar is long enough for two. The shortest thumb and
    // the arrows' glyphs keep their proportion to it; bevels stay one pixel. At least 1.
    int Thickness() const { return thickness_; }
    void SetThickness(int thickness) { thickness_ = std::max(thickness, 1); }
    // The shortest thumb: 8 pixels at the default thickness.
    int MinThumb() const { return std::max(1, thickness_ * 8 / DefaultThickness); }

    // Places the bar at `rect` (its owner's client coordinates) for content `range` pixels long
    // of which `page` show; Position is kept within 0..range - page.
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
    int thickness_ = DefaultThickness;
    TRect rect_;
    int range_ = 0, page_ = 0, position_ = 0;
    TPart pressed_ = TPart::None;
};

}  // namespace vcl
