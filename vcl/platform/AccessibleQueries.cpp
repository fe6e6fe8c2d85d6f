/*
 * Answers read-only questions about a tree of accessible nodes kept in one array, where parents
 * and children are linked by index into it. An index that names no node yields -1, zero, false, an
 * empty rectangle or the point unchanged, so one query's result can go straight into the next. At
 * alone does no check, so its callers establish IsNode first.
 */
#include "vcl/platform/AccessibleQueries.h"

namespace vcl::platform {

namespace {
const TAccessibleNode& At(const TAccessibleTree& tree, int index) {
    return tree.Nodes[std::size_t(index)];
}
}  // namespace

bool IsNode(const TAccessibleTree& tree, int index) {
    return index >= 0 && std::size_t(index) < tree.Nodes.size();
}

int NodeIndex(const TAccessibleTree& tree, std::uint32_t id) {
    for (std::size_t i = 0; i < tree.Nodes.size(); ++i)
        if (tree.Nodes[i].Id == id) return int(i);
    return -1;
}

int ChildCount(const TAccessibleTree& tree, int index) {
    return IsNode(tree, index) ? int(At(tree, index).Children.size()) : 0;
}

int ChildAt(const TAccessibleTree& tree, int index, std::int64_t place) {
    // An index that names no node has a child count of 0, so this test refuses it too and At is
    // not reached.
    if (place < 0 || place >= ChildCount(tree, index)) return -1;
    return At(tree, index).Children[std::size_t(place)];
}

int IndexInParent(const TAccessibleTree& tree, int index) {
    if (!IsNode(tree, index)) return -1;
    const int parent = At(tree, index).Parent;
    for (int place = 0; place < ChildCount(tree, parent); ++place)
        if (ChildAt(tree, parent, place) == index) return place;
    return -1;
}

int Sibling(const TAccessibleTree& tree, int index, int step) {
    const int place = IndexInParent(tree, index);
    // The sum is made in 64 bits so that a large step cannot overflow; a step of -1 from place 0
    // gives -1, which ChildAt refuses.
    return place < 0 ? -1 : ChildAt(tree, At(tree, index).Parent, std::int64_t(place) + step);
}

bool IsUnder(const TAccessibleTree& tree, int index, int ancestor) {
    // Every parent comes before its children: a walk up ends within the tree's size.
    for (std::size_t steps = 0; IsNode(tree, index) && steps <= tree.Nodes.size(); ++steps) {
        // A node counts as under itself.
        if (index == ancestor) return true;
        index = At(tree, index).Parent;
    }
    return false;
}

int HitTest(const TAccessibleTree& tree, int self, TPoint at) {
    if (!IsNode(tree, self) || !At(tree, self).Bounds.Contains(at)) return -1;
    int found = self;
    for (bool deeper = true; deeper;) {
        deeper = false;
        // Goes from the last child back, so where siblings overlap the later one is found; the
        // search then restarts among its children.
        for (int place = ChildCount(tree, found); place-- > 0;) {
            const int child = ChildAt(tree, found, place);
            if (IsNode(tree, child) && At(tree, child).Bounds.Contains(at)) {
                found = child;
                deeper = true;
                break;
            }
        }
    }
    return found;
}

unsigned AccessibleStates(const TAccessibleNode& node) {
    const bool window = node.Role == TAccessibleRole::Window;
    unsigned states = asEnabled | asReadOnly;
    // Only a window loses the visible state when not showing; other nodes keep it.
    if (!window || node.Showing) states |= asVisible;
    if (node.Showing) states |= asShowing;
    if (window) states |= asResizable;
    return states;
}

TRect BoundsIn(const TAccessibleTree& tree, int index, TAccessibleFrame frame, TPoint origin) {
    if (!IsNode(tree, index)) return {};
    const TAccessibleNode& n = At(tree, index);
    switch (frame) {
        case TAccessibleFrame::Window: return n.Bounds;
        case TAccessibleFrame::Parent:
            if (IsNode(tree, n.Parent)) {
                const TRect& p = At(tree, n.Parent).Bounds;
                return n.Bounds.Offset(-p.Left, -p.Top);
            }
            // A node without a parent is placed as on the screen.
            [[fallthrough]];
        case TAccessibleFrame::Screen: return n.Bounds.Offset(origin);
    }
    return n.Bounds;
}

TPoint ClientPoint(const TAccessibleTree& tree, int index, TAccessibleFrame frame, TPoint origin,
                   TPoint p) {
    if (!IsNode(tree, index)) return p;
    const TRect in = BoundsIn(tree, index, frame, origin), client = At(tree, index).Bounds;
    // Undoes BoundsIn: with a node at client Left 10 and origin X 100, screen X 115 becomes 115 -
    // 110 + 10 = 15.
    return {int(std::int64_t(p.X) - in.Left + client.Left),
            int(std::int64_t(p.Y) - in.Top + client.Top)};
}

}  // namespace vcl::platform
