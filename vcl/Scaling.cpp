#include "vcl/Scaling.h"

#include <cstdint>
#include <cstdlib>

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

std::vector<TDesign> CaptureDesign(const TControl& root) {
    std::vector<TDesign> design;
    for (TControl* c : root.Controls())
        design.push_back(
            {c, c->BoundsRect(), c->Font().Height, !c->ParentFont(), CaptureDesign(*c)});
    return design;
}

namespace {

// An edge at design coordinate `design` and at the new density `scaled`.
struct TAnchor {
    int Design, Scaled;
};

// The scaled length of a stretch whose far edge snaps to the nearest anchor within a pixel.
int Length(int nearDesign, int lengthDesign, int nearScaled, int from, int to,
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

}  // namespace

void ApplyDesign(const std::vector<TDesign>& design, TPoint parentDesign, TPoint parentScaled,
                 int from, int to, const TPlacer& place) {
    std::vector<TAnchor> xs{{parentDesign.X, parentScaled.X}};
    std::vector<TAnchor> ys{{parentDesign.Y, parentScaled.Y}};
    std::vector<TPoint> positions;
    for (const TDesign& d : design) {
        positions.push_back(place(*d.Control, {d.Bounds.Left, d.Bounds.Top}));
        xs.push_back({d.Bounds.Left, positions.back().X});
        ys.push_back({d.Bounds.Top, positions.back().Y});
    }
    for (std::size_t i = 0; i < design.size(); ++i) {
        const TDesign& d = design[i];
        const TPoint at = positions[i];
        int w = Length(d.Bounds.Left, d.Bounds.Width(), at.X, from, to, xs);
        int h = Length(d.Bounds.Top, d.Bounds.Height(), at.Y, from, to, ys);
        d.Control->SetBounds(at.X, at.Y, w, h);
        if (d.OwnFont) {
            TFont f = d.Control->Font();
            f.Height = ScaleFontHeight(d.FontHeight, from, to);
            d.Control->SetFont(f);
        }
        xs.push_back({d.Bounds.Right, at.X + w});
        ys.push_back({d.Bounds.Bottom, at.Y + h});
        ApplyDesign(d.Children, {d.Bounds.Width(), d.Bounds.Height()}, {w, h}, from, to, place);
    }
}

}  // namespace vcl
