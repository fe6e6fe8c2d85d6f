#include "vcl/Scaling.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>

namespace vcl {

int ScalePosition(int value, int from, int to) {
    std::int64_t scaled = std::int64_t(value) * to;
    std::int64_t half = from / 2;
    return int(scaled >= 0 ? (scaled + half) / from : -((-scaled + half) / from));
}

int ScaleSize(int value, int from, int to) {
    return value <= 0 ? 0 : int(std::int64_t(value) * to / from);
}

int ScaleFontHeight(int height, int from, int to) { return ScalePosition(height, from, to); }

std::vector<TDesign> CaptureDesign(const TControl& root, int scale) {
    std::vector<TDesign> design;
    for (TControl* c : root.Controls()) {
        const TRect b = c->BoundsRect();
        design.push_back({c,
                          b,
                          c->Font().Height,
                          !c->ParentFont(),
                          {b.Left, scale},
                          {b.Top, scale},
                          {b.Left, b.Top},
                          CaptureDesign(*c, scale)});
    }
    return design;
}

namespace {

// An edge at design coordinate `design` and at the new scale `scaled`.
struct TAnchor {
    int Design, Scaled;
};

// The scaled length of a stretch whose far edge snaps to the nearest anchor within a pixel.
int SnappedLength(int nearDesign, int lengthDesign, int nearScaled, int from, int to,
                  const std::vector<TAnchor>& anchors) {
    const int farDesign = nearDesign + lengthDesign;
    int length = ScaleSize(lengthDesign, from, to);
    int best = 2;
    for (const TAnchor& a : anchors) {
        int offset = farDesign - a.Design;
        if (std::abs(offset) < best && a.Scaled + offset >= nearScaled) {
            best = std::abs(offset);
            length = a.Scaled + offset - nearScaled;
        }
    }
    return length;
}

// A control's new bounds, worked out before any is set.
struct TNewBounds {
    TDesign* Design;
    TRect Bounds;
};

// The new coordinate of a control on one axis: from where it was last set, kept within its
// parent when it lies within it now.
int Place(const TSetPosition& source, int now, int lengthNow, int parentNow, int length,
          int parentScaled, int to) {
    int at = ScalePosition(source.Value, source.Scale, to);
    if (now >= 0 && std::int64_t(now) + lengthNow <= parentNow && length <= parentScaled)
        at = std::clamp(at, 0, parentScaled - length);
    return at;
}

void Lay(std::vector<TDesign>& design, TPoint parentDesign, TPoint parentNow, TPoint parentScaled,
         int designScale, int to, std::vector<TNewBounds>& out) {
    // Sizes: the design's stretches, their far edges snapped to the design's edges as scaled.
    std::vector<TAnchor> xs{{parentDesign.X, parentScaled.X}};
    std::vector<TAnchor> ys{{parentDesign.Y, parentScaled.Y}};
    for (const TDesign& d : design) {
        xs.push_back({d.Bounds.Left, ScalePosition(d.Bounds.Left, designScale, to)});
        ys.push_back({d.Bounds.Top, ScalePosition(d.Bounds.Top, designScale, to)});
    }
    for (TDesign& d : design) {
        const int left = ScalePosition(d.Bounds.Left, designScale, to);
        const int top = ScalePosition(d.Bounds.Top, designScale, to);
        const int w = SnappedLength(d.Bounds.Left, d.Bounds.Width(), left, designScale, to, xs);
        const int h = SnappedLength(d.Bounds.Top, d.Bounds.Height(), top, designScale, to, ys);
        xs.push_back({d.Bounds.Right, left + w});
        ys.push_back({d.Bounds.Bottom, top + h});

        const TControl& c = *d.Control;
        const int x = Place(d.X, c.Left(), c.Width(), parentNow.X, w, parentScaled.X, to);
        const int y = Place(d.Y, c.Top(), c.Height(), parentNow.Y, h, parentScaled.Y, to);
        out.push_back({&d, Bounds(x, y, w, h)});
        Lay(d.Children, {d.Bounds.Width(), d.Bounds.Height()}, {c.Width(), c.Height()}, {w, h},
            designScale, to, out);
    }
}

// One coordinate of a control as it stands before the change of scale.
struct TStanding {
    TSetPosition* Source;
    int Now;     // in the parent
    int InForm;  // in the outermost control
    bool Moved;  // set since the last rescaling
};

void Collect(std::vector<TDesign>& design, std::vector<TStanding>& xs, std::vector<TStanding>& ys) {
    for (TDesign& d : design) {
        const TControl& c = *d.Control;
        const TPoint in = c.OffsetIn(nullptr);
        xs.push_back({&d.X, c.Left(), in.X, c.Left() != d.Placed.X});
        ys.push_back({&d.Y, c.Top(), in.Y, c.Top() != d.Placed.Y});
        Collect(d.Children, xs, ys);
    }
}

// The sources of the coordinates set since the last rescaling, at scale `from`. A program copies
// positions from one control to another (a thumb to its square), and a copy of a position that
// rescaling rounded is coarser than what it copied: so the controls that stand at one coordinate
// (in their parents and in the form) where one of them was set share one source. It is the source
// of those not set since, when they have one; otherwise (or when theirs differ) the value set, at
// `from`. Without that, a thumb copied from a square placed at 26 % from 100 % went back to 100 %
// from the rounded copy, a pixel away from its square.
void ShareSources(std::vector<TStanding>& axis, int from) {
    std::map<std::pair<int, int>, std::vector<TStanding*>> at;
    for (TStanding& s : axis) at[{s.Now, s.InForm}].push_back(&s);
    for (auto& [where, group] : at) {
        bool moved = false, agree = true;
        const TSetPosition* kept = nullptr;
        for (const TStanding* s : group) {
            if (s->Moved) {
                moved = true;
            } else if (!kept) {
                kept = s->Source;
            } else if (kept->Value != s->Source->Value || kept->Scale != s->Source->Scale) {
                agree = false;
            }
        }
        if (!moved) continue;
        const TSetPosition shared = kept && agree ? *kept : TSetPosition{where.first, from};
        for (TStanding* s : group) *s->Source = shared;
    }
}

// Controls whose coordinate was set to one value at one scale keep one coordinate: the least
// that their parents' bounds left each of them (a thumb and the square it follows, in a bar one
// pixel longer than the field).
void KeepTogether(std::vector<TNewBounds>& laid) {
    std::map<std::tuple<bool, int, int>, int> least;
    for (const TNewBounds& n : laid) {
        for (bool vertical : {false, true}) {
            const TSetPosition& s = vertical ? n.Design->Y : n.Design->X;
            const int at = vertical ? n.Bounds.Top : n.Bounds.Left;
            auto [it, added] = least.try_emplace({vertical, s.Value, s.Scale}, at);
            if (!added) it->second = std::min(it->second, at);
        }
    }
    for (TNewBounds& n : laid) {
        const int x = least[{false, n.Design->X.Value, n.Design->X.Scale}];
        const int y = least[{true, n.Design->Y.Value, n.Design->Y.Scale}];
        n.Bounds = n.Bounds.Offset(x - n.Bounds.Left, y - n.Bounds.Top);
    }
}

}  // namespace

void ApplyDesign(std::vector<TDesign>& design, TPoint parentDesign, TPoint parentNow,
                 TPoint parentScaled, int designScale, int from, int to) {
    std::vector<TStanding> xs, ys;
    Collect(design, xs, ys);
    ShareSources(xs, from);
    ShareSources(ys, from);
    std::vector<TNewBounds> laid;
    Lay(design, parentDesign, parentNow, parentScaled, designScale, to, laid);
    KeepTogether(laid);
    for (TNewBounds& n : laid) {
        TDesign& d = *n.Design;
        d.Control->SetBounds(n.Bounds.Left, n.Bounds.Top, n.Bounds.Width(), n.Bounds.Height());
        d.Placed = {n.Bounds.Left, n.Bounds.Top};
        if (d.OwnFont) {
            TFont f = d.Control->Font();
            f.Height = ScaleFontHeight(d.FontHeight, designScale, to);
            d.Control->SetFont(f);
        }
    }
}

}  // namespace vcl
