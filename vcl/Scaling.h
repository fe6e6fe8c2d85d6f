// Scaling a form from the scale it was designed at to the display's. Scales are in 120ths
// (platform::ScaleOne is 100 %). The rounding keeps the layout's relations at every factor:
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
//
// Sizes come from the design alone, wherever the controls stand. A position comes from where it
// was last set: the design's for a control nobody moved, otherwise the value the program gave it
// and the scale it gave it at, never an earlier rescaling's rounded result. So any sequence of
// changes of scale ends where a start at the last scale puts the same positions. A control that
// lies within its parent on an axis when the scale changes still lies within it afterwards, and
// controls whose coordinate was set to one value at one scale still share their coordinate (the
// least that keeps each within its parent). So do controls that stand at one coordinate when the
// scale changes where one of them was set since the last change: a program that copies one
// control's position to another (a thumb to its square) copies a rounding, and both then take
// the source of the one copied from.
#pragma once

#include <vector>

#include "vcl/Controls.h"

namespace vcl {

int ScalePosition(int value, int from, int to);
int ScaleSize(int value, int from, int to);
int ScaleFontHeight(int height, int from, int to);

// One coordinate of a control's position as it was last set: the value and the scale it was set
// at.
struct TSetPosition {
    int Value = 0, Scale = 0;
};

// The design of a control and where rescaling last put it.
struct TDesign {
    TControl* Control = nullptr;
    TRect Bounds;  // as designed
    int FontHeight = 0;
    bool OwnFont = false;
    TSetPosition X, Y;  // the position's source
    TPoint Placed;      // where the last rescaling put the control (or the design)
    std::vector<TDesign> Children;
};

// The design of `root`'s descendants as they stand now, at `scale`.
std::vector<TDesign> CaptureDesign(const TControl& root, int scale);

// Lays the designed controls out at scale `to`: sizes (and own fonts) from the design at
// `designScale`, positions by the rules above. The controls stand now at scale `from`;
// `parentDesign`, `parentNow` and `parentScaled` are their parent's client size at design, now and
// at `to`.
void ApplyDesign(std::vector<TDesign>& design, TPoint parentDesign, TPoint parentNow,
                 TPoint parentScaled, int designScale, int from, int to);

}  // namespace vcl
