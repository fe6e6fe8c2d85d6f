/*
 * Answers accessibility questions about a window from a flat vector of nodes that name their
 * parent and children by index. MSAA child ids, navigation directions and roles are translated to
 * and from those indices here, with a matching set of answers for UI Automation. Nothing is kept
 * between calls: each result is computed from the arguments alone. EventChildId and ResolveChild
 * form a pair, since the number sent with an event must lead back to the same node. The small
 * helpers index the vector unchecked, so the functions that call them test the index first.
 */
#include "vcl/platform/win32/AccessibleModel.h"

namespace vcl::platform::win32 {

namespace {

bool Valid(const TAccessibleTree& tree, int index) {
    return index >= 0 && std::size_t(index) < tree.Nodes.size();
}

const TAccessibleNode& At(const TAccessibleTree& tree, int index) {
    return tree.Nodes[std::size_t(index)];
}

// Whether node `index` is `ancestor` or lies under it.
bool Under(const TAccessibleTree& tree, int index, int ancestor) {
    // The step cap ends the walk even if the Parent links form a loop; a loop-free chain cannot
    // hold more nodes than the vector does.
    for (int steps = 0; Valid(tree, index) && steps <= int(tree.Nodes.size()); ++steps) {
        if (index == ancestor) return true;
        index = At(tree, index).Parent;
    }
    return false;
}

// The place of `index` among its parent's children; -1 for the window.
int Place(const TAccessibleTree& tree, int index) {
    const int parent = At(tree, index).Parent;
    // A parent outside the vector marks the top node, which therefore has no place and, through
    // Sibling, no siblings.
    if (!Valid(tree, parent)) return -1;
    const std::vector<int>& siblings = At(tree, parent).Children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == index) return int(i);
    return -1;
}

// The sibling `step` places away from `index`, -1 when there is none.
int Sibling(const TAccessibleTree& tree, int index, int step) {
    const int place = Place(tree, index);
    if (place < 0) return -1;
    const std::vector<int>& siblings = At(tree, At(tree, index).Parent).Children;
    const int to = place + step;
    return to >= 0 && std::size_t(to) < siblings.size() ? siblings[std::size_t(to)] : -1;
}

int Child(const TAccessibleTree& tree, int index, bool last) {
    const std::vector<int>& children = At(tree, index).Children;
    if (children.empty()) return -1;
    return last ? children.back() : children.front();
}

}  // namespace

// Linear search; with duplicate ids the first node wins.
int IndexOf(const TAccessibleTree& tree, std::uint32_t id) {
    for (std::size_t i = 0; i < tree.Nodes.size(); ++i)
        if (tree.Nodes[i].Id == id) return int(i);
    return -1;
}

// Negates the id, so 5 is sent as -5, which keeps it apart from positive child positions. Returns
// 0 for an id that has no such form: 0 itself, or one too large for a signed 32-bit value.
std::int32_t EventChildId(std::uint32_t id) {
    return id == 0 || id > 0x7FFFFFFFu ? 0 : -std::int32_t(id);
}

int ResolveChild(const TAccessibleTree& tree, int self, bool isI4, std::int32_t childId) {
    if (!isI4 || !Valid(tree, self)) return -1;
    if (childId == msaa::ChildIdSelf) return self;
    // Positive ids are one-based positions: with three children, 1 gives the first, 3 the last and
    // 4 gives -1.
    if (childId > 0) {
        const std::vector<int>& children = At(tree, self).Children;
        return std::size_t(childId) <= children.size() ? children[std::size_t(childId) - 1] : -1;
    }
    // Widened before negating because the lowest 32-bit value has no positive counterpart in 32
    // bits. Here -5 becomes id 5.
    const std::uint32_t id = std::uint32_t(-std::int64_t(childId));
    const int index = IndexOf(tree, id);
    // An id that exists elsewhere in the tree is refused, so an object answers only for itself and
    // its descendants.
    return index >= 0 && Under(tree, index, self) ? index : -1;
}

std::int32_t MsaaRole(const TAccessibleNode& node) {
    return node.Role == TAccessibleRole::Window ? msaa::RoleClient : msaa::RolePane;
}

std::int32_t MsaaState(const TAccessibleNode& node) {
    std::int32_t state = msaa::StateReadOnly;
    if (!node.Showing)
        state |= node.Role == TAccessibleRole::Window ? msaa::StateInvisible : msaa::StateOffscreen;
    return state;
}

int HitTest(const TAccessibleTree& tree, int self, TPoint at) {
    if (!Valid(tree, self) || !At(tree, self).Bounds.Contains(at)) return -1;
    int found = self;
    for (bool deeper = true; deeper;) {
        deeper = false;
        const std::vector<int>& children = At(tree, found).Children;
        // Walked from the back, so where siblings overlap the later one is hit.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (Valid(tree, *it) && At(tree, *it).Bounds.Contains(at)) {
                found = *it;
                deeper = true;
                break;
            }
    }
    return found;
}

// Three outcomes stay distinct: -1 for a valid move with no node there, NavUnsupported for the
// spatial directions, and NavInvalid for a bad start or unknown direction.
int Navigate(const TAccessibleTree& tree, int start, std::int32_t direction) {
    if (!Valid(tree, start)) return NavInvalid;
    switch (direction) {
        case msaa::NavNext: return Sibling(tree, start, 1);
        case msaa::NavPrevious: return Sibling(tree, start, -1);
        case msaa::NavFirstChild: return Child(tree, start, false);
        case msaa::NavLastChild: return Child(tree, start, true);
        case msaa::NavUp:
        case msaa::NavDown:
        case msaa::NavLeft:
        case msaa::NavRight: return NavUnsupported;
        default: return NavInvalid;
    }
}

int UiaNavigate(const TAccessibleTree& tree, int index, int direction) {
    if (!Valid(tree, index)) return -1;
    switch (direction) {
        case uia::Parent: return At(tree, index).Parent;
        case uia::NextSibling: return Sibling(tree, index, 1);
        case uia::PreviousSibling: return Sibling(tree, index, -1);
        case uia::FirstChild: return Child(tree, index, false);
        case uia::LastChild: return Child(tree, index, true);
        default: return -1;
    }
}

int UiaControlType(const TAccessibleNode& node) {
    return node.Role == TAccessibleRole::Window ? uia::WindowControlType : uia::PaneControlType;
}

std::vector<TWinEvent> WinEvents(const TAccessibleTree& tree,
                                 const std::vector<TAccessibleChange>& changes) {
    // Table order sets the event order within one change: acName with acBounds yields a name
    // event, then a location event.
    static const struct {
        unsigned Bit;
        std::uint32_t Event;
    } kinds[] = {{acName, msaa::EventNameChange},
                 {acText, msaa::EventValueChange},
                 {acBounds, msaa::EventLocationChange},
                 {acShowing, msaa::EventStateChange},
                 {acChildren, msaa::EventReorder}};
    std::vector<TWinEvent> events;
    for (const TAccessibleChange& c : changes) {
        const int index = IndexOf(tree, c.Id);
        if (index < 0) continue;
        const std::int32_t child = index == 0 ? msaa::ChildIdSelf : EventChildId(c.Id);
        // Zero would name the window itself, so a node whose id cannot be encoded sends no event.
        if (index != 0 && child == 0) continue;
        for (const auto& k : kinds)
            if (c.What & k.Bit) events.push_back({k.Event, child});
    }
    return events;
}

}  // namespace vcl::platform::win32
