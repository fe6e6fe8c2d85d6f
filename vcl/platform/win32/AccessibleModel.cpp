/*
 * Turns a node of the accessible tree into MSAA and UI Automation answers, and tree changes into
 * WinEvents, keeping no state between calls. The two directions meet in the child id: WinEvents
 * sends a node's Id out negated through EventChildId, and ResolveChild turns such a number back
 * into an index. Both must keep the same sign convention.
 */
#include "vcl/platform/win32/AccessibleModel.h"

namespace vcl::platform::win32 {

namespace {
// For the last child of a node without children the place asked for is -1, so this relies on
// ChildAt to refuse it.
int Child(const TAccessibleTree& tree, int index, bool last) {
    return ChildAt(tree, index, last ? ChildCount(tree, index) - 1 : 0);
}
}  // namespace

// Id 7 becomes -7. An Id above 0x7FFFFFFF has no negative counterpart here and gives 0, which
// equals ChildIdSelf, so callers must check for it.
std::int32_t EventChildId(std::uint32_t id) {
    return id == 0 || id > 0x7FFFFFFFu ? 0 : -std::int32_t(id);
}

int ResolveChild(const TAccessibleTree& tree, int self, bool isI4, std::int32_t childId) {
    if (!isI4 || !IsNode(tree, self)) return -1;
    if (childId == msaa::ChildIdSelf) return self;
    if (childId > 0) return ChildAt(tree, self, std::int64_t(childId) - 1);
    // Widened before negating, because the smallest 32-bit value has no positive 32-bit
    // counterpart.
    const int index = NodeIndex(tree, std::uint32_t(-std::int64_t(childId)));
    return index >= 0 && IsUnder(tree, index, self) ? index : -1;
}

std::int32_t MsaaRole(const TAccessibleNode& node) {
    return node.Role == TAccessibleRole::Window ? msaa::RoleClient : msaa::RolePane;
}

std::int32_t MsaaState(const TAccessibleNode& node) {
    const unsigned states = AccessibleStates(node);
    std::int32_t state = 0;
    if (states & asReadOnly) state |= msaa::StateReadOnly;
    // A node gets at most one of these two bits: visible, not showing and read-only gives 0x10040.
    if (!(states & asVisible))
        state |= msaa::StateInvisible;
    else if (!(states & asShowing))
        state |= msaa::StateOffscreen;
    return state;
}

int Navigate(const TAccessibleTree& tree, int start, std::int32_t direction) {
    if (!IsNode(tree, start)) return NavInvalid;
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
    if (!IsNode(tree, index)) return -1;
    switch (direction) {
        case uia::Parent: return tree.Nodes[std::size_t(index)].Parent;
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
        const int index = NodeIndex(tree, c.Id);
        if (index < 0) continue;
        const std::int32_t child = index == 0 ? msaa::ChildIdSelf : EventChildId(c.Id);
        // Without this skip, the 0 would announce the change as the window's own.
        if (index != 0 && child == 0) continue;
        // One change can raise several events, in table order: Id 7 with acBounds and acName gives
        // EventNameChange, then EventLocationChange, both for -7.
        for (const auto& k : kinds)
            if (c.What & k.Bit) events.push_back({k.Event, child});
    }
    return events;
}

}  // namespace vcl::platform::win32
