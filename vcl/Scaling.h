// Scaling a form from the density it was designed at to the display's. The rounding keeps the
// layout's relations at every factor:
// - Positions (Left, Top) round to the nearest pixel, halves away from zero, so that two controls
//   at one coordinate stay at one coordinate (a thumb and the square it follows).
// - Sizes (Width, Height) round down, so that a size never outgrows a multiple of another: a
//   square placed anywhere in 0 .. 9 x its width stays inside a field ten widths wide, and a
//   thumb moved to the far end of its bar stays inside what the bar spans.
// - A far edge (right, bottom) that at design size lies within one pixel of the parent's far
//   edge, of a sibling's near edge or of an earlier sibling's far edge keeps that offset from it:
//   a bar one pixel longer than the field stays one pixel longer, a child that fills its parent
//   still fills it, and panels that touch still touch. Only sizes change for it.
// - Font heights round to the nearest pixel. Bevels are not scaled: they stay one device pixel.
#pragma once

#include <functional>
#include <vector>

#include "vcl/Controls.h"

namespace vcl {

int ScalePosition(int value, int from, int to);
int ScaleSize(int value, int from, int to);
int ScaleFontHeight(int height, int from, int to);

// The design of a control tree: every control's bounds and own font height as stored.
struct TDesign {
    TControl* Control = nullptr;
    TRect Bounds;
    int FontHeight = 0;
    bool OwnFont = false;
    std::vector<TDesign> Children;
};

// The design of `root`'s descendants, as they stand now.
std::vector<TDesign> CaptureDesign(const TControl& root);

// Where a control stands at the new density, given its design position.
using TPlacer = std::function<TPoint(const TControl& control, TPoint designPosition)>;

// Sets the designed controls' bounds (and own fonts) for density `to` from their design at
// `from`: positions from `place`, sizes by the rules above. `parentDesign` and `parentScaled`
// are the client sizes of their parent at design and at `to`.
void ApplyDesign(const std::vector<TDesign>& design, TPoint parentDesign, TPoint parentScaled,
                 int from, int to, const TPlacer& place);

}  // namespace vcl
