// What the window's accessible objects answer, as pure functions of the accessible tree, in MSAA's
// and UI Automation's terms: the MSAA role and state of a node, what a child id names, navigation,
// the UI Automation control type and relations, and the WinEvents that announce a change. The
// tree's own queries (hit tests, children, bounds, states) are AccessibleQueries.h's. The COM
// objects (Win32Accessible.h) only carry these answers out; nothing here includes a system
// header, so the same tables run on every build of the tests.
//
// Objects are named by the node's Id, never by its index: an index means something only in one
// tree, and the tree is replaced on every change.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/platform/AccessibleQueries.h"
#include "vcl/platform/Platform.h"

namespace vcl::platform::win32 {

// MSAA's numbers (oleacc.h; checked against it where that is included).
namespace msaa {
constexpr std::int32_t ChildIdSelf = 0;
constexpr std::int32_t RoleClient = 0x0A, RolePane = 0x10;
constexpr std::int32_t StateInvisible = 0x8000, StateOffscreen = 0x10000, StateReadOnly = 0x40;
enum : std::int32_t {
    NavUp = 1,
    NavDown = 2,
    NavLeft = 3,
    NavRight = 4,
    NavNext = 5,
    NavPrevious = 6,
    NavFirstChild = 7,
    NavLastChild = 8
};
// WinEvents (winuser.h).
enum : std::uint32_t {
    EventReorder = 0x8004,
    EventLocationChange = 0x800B,
    EventNameChange = 0x800C,
    EventStateChange = 0x800A,
    EventValueChange = 0x800E,
};
}  // namespace msaa

// UI Automation's numbers (UIAutomationClient.h, UIAutomationCore.h).
namespace uia {
enum : int {
    RuntimeIdProperty = 30000,
    BoundingRectangleProperty = 30001,
    ProcessIdProperty = 30002,
    ControlTypeProperty = 30003,
    LocalizedControlTypeProperty = 30004,
    NameProperty = 30005,
    HasKeyboardFocusProperty = 30008,
    IsKeyboardFocusableProperty = 30009,
    IsEnabledProperty = 30010,
    AutomationIdProperty = 30011,
    ClassNameProperty = 30012,
    IsControlElementProperty = 30016,
    IsContentElementProperty = 30017,
    NativeWindowHandleProperty = 30020,
    IsOffscreenProperty = 30022,
    FrameworkIdProperty = 30024,
    IsValuePatternAvailableProperty = 30043,
    ValueValueProperty = 30045,
    ValueIsReadOnlyProperty = 30046,
};
enum : int { ValuePattern = 10002 };
enum : int { WindowControlType = 50032, PaneControlType = 50033 };
enum TDirection : int {
    Parent = 0,
    NextSibling = 1,
    PreviousSibling = 2,
    FirstChild = 3,
    LastChild = 4
};
constexpr int AppendRuntimeId = 3;
}  // namespace uia

// The child id that names node `id` from the window's client object, as WinEvents carry it:
// minus the Id (any node of the tree, at any depth), or 0 when the Id does not fit.
std::int32_t EventChildId(std::uint32_t id);

// What an IAccessible method's child id names, seen from node `self`: CHILDID_SELF the node
// itself, 1..n its n-th child, minus a node's Id that node when it lies at or under `self` (the
// client object's children as WinEvents name them). A child id that is not a VT_I4 (`isI4` false),
// or names nothing, is -1.
int ResolveChild(const TAccessibleTree& tree, int self, bool isI4, std::int32_t childId);

std::int32_t MsaaRole(const TAccessibleNode& node);
// A node that is not visible (a window not shown) is invisible; one visible but not showing, off
// screen (scrolled out of the view or outside its parent). Everything is read-only.
std::int32_t MsaaState(const TAccessibleNode& node);

// The result of accNavigate from `start` (a node index): the node reached, or one of these.
enum : int { NavNone = -1, NavUnsupported = -2, NavInvalid = -3 };
// Next and previous go among the siblings under the parent (the window has none here: its own
// siblings belong to its frame's object), first and last child to the children; the spatial
// directions (up, down, left, right) are unsupported, any other number invalid.
int Navigate(const TAccessibleTree& tree, int start, std::int32_t direction);

// UI Automation's navigation: the node reached from `index`, -1 for none (the window's parent and
// siblings are the host's, not ours) or an unknown direction.
int UiaNavigate(const TAccessibleTree& tree, int index, int direction);
int UiaControlType(const TAccessibleNode& node);

// One WinEvent to raise for OBJID_CLIENT: its kind and child id.
struct TWinEvent {
    std::uint32_t Event = 0;
    std::int32_t Child = 0;
    bool operator==(const TWinEvent&) const = default;
};
// The events that announce `changes` of `tree`, in their order: a name change, a value change for
// the text, a location change for the bounds, a state change for showing, a reorder for the
// children. The window's own are for CHILDID_SELF; a node whose Id has no child id gets none.
std::vector<TWinEvent> WinEvents(const TAccessibleTree& tree,
                                 const std::vector<TAccessibleChange>& changes);

}  // namespace vcl::platform::win32
