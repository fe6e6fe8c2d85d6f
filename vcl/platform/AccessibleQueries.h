// What every bridge asks of an accessible tree (Platform.h's TAccessibleTree), written once: the
// node an Id names, a node's children in paint order and its place among its siblings, the node
// under a point, a node's states, and its bounds in each frame of reference. AT-SPI (atspi/) and
// MSAA and UI Automation (win32/) only put these answers into their own words and numbers.
//
// Nodes are named by their index in the tree. Every query takes any index, also one out of range
// (a hostile client's), and answers -1, false or nothing for it rather than reading past the tree.
#pragma once

#include <cstdint>

#include "vcl/platform/Platform.h"

namespace vcl::platform {

bool IsNode(const TAccessibleTree& tree, int index);
// The index of the node `id`; -1 when the tree has none (the control is gone).
int NodeIndex(const TAccessibleTree& tree, std::uint32_t id);

// Children come in paint order: the bottom one first, each later one above those before it.
int ChildCount(const TAccessibleTree& tree, int index);
// The child at `place` (0 the bottom one); -1 out of range.
int ChildAt(const TAccessibleTree& tree, int index, std::int64_t place);
// The place of `index` among its parent's children; -1 for the window (it has no parent here).
int IndexInParent(const TAccessibleTree& tree, int index);
// The sibling `step` places above (positive) or below `index`; -1 when there is none.
int Sibling(const TAccessibleTree& tree, int index, int step);
// Whether node `index` is `ancestor` or lies under it.
bool IsUnder(const TAccessibleTree& tree, int index, int ancestor);

// The node a person sees at client point `at`, looking from `self` down: the topmost child that
// contains it (the last in paint order: later siblings lie above earlier ones), and in it the
// same, each within its parent's bounds only (a child's part outside its parent shows nothing);
// `self` when no child contains it; -1 when `self` does not.
int HitTest(const TAccessibleTree& tree, int self, TPoint at);

// A node's states, as bits. The tree holds only visible controls: a panel is always Visible, the
// window while it is shown. Showing: some part of it lies inside the window's view (a panel
// scrolled out of it, or outside its parent, is Visible but not Showing). Nothing is disabled,
// nothing can be edited, and only the window can be resized (by its frame).
enum TAccessibleStateBits : unsigned {
    asVisible = 1,
    asShowing = 2,
    asEnabled = 4,
    asReadOnly = 8,
    asResizable = 16,
};
unsigned AccessibleStates(const TAccessibleNode& node);

// Frames of reference: the window's client pixels (the tree's own), the screen, and the parent's
// (its top-left corner at 0,0; the window's parent is the screen). Screen positions need where
// the client area's top-left corner is on the screen, `origin`; a display that does not tell
// gives 0,0, and the screen is the window's.
enum class TAccessibleFrame { Window, Screen, Parent };
TRect BoundsIn(const TAccessibleTree& tree, int index, TAccessibleFrame frame, TPoint origin);
// The point `p`, given in `frame` as seen from node `index`, in client pixels: the inverse of
// BoundsIn's move. Coordinates far out of range wrap rather than fail (they name no node).
TPoint ClientPoint(const TAccessibleTree& tree, int index, TAccessibleFrame frame, TPoint origin,
                   TPoint p);

}  // namespace vcl::platform
