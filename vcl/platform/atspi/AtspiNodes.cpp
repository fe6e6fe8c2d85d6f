/*
 * Translates between the window's accessible tree and the objects, roles, states and coordinates
 * AT-SPI2 clients see. Resolve turns an object path into a TObject, either the application or a
 * node of the view's tree, and the queries that take a TObject test App before they touch Node.
 * Queries on a node dereference the view's tree, so a TObject must be used with the tree it came
 * from. The text functions at the end count in code points, which keeps their offsets consistent
 * with one another.
 */
#include "vcl/platform/atspi/AtspiNodes.h"

#include <cstring>

#include "vcl/platform/AccessibleQueries.h"
#include "vcl/platform/Utf8.h"

namespace vcl::platform::atspi {

namespace {

constexpr std::string_view NodePrefix = "/org/a11y/atspi/accessible/";

// AtspiStateType.
enum : int {
    // These are bit numbers, not masks; TNodes::States shifts 1 by them.
    StateEnabled = 8,
    StateResizable = 21,
    StateSensitive = 24,
    StateShowing = 25,
    StateVisible = 30
};

// A node's Id in a path: decimal, without a leading zero, never 0, within 32 bits.
bool ParseId(std::string_view digits, std::uint32_t& id) {
    // Ten digits are enough for 32 bits and cannot overflow the 64-bit sum. 4294967295 is
    // accepted; 4294967296 passes this test and fails the range test below. Refusing a leading
    // zero rules out 0 and leaves each node one spelling, so "07" does not name node 7.
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return false;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + std::uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    id = std::uint32_t(v);
    return true;
}

// AT-SPI's coordinate type as a frame of reference; false for one it does not have.
bool FrameOf(std::uint32_t coord, TAccessibleFrame& frame) {
    switch (coord) {
        case CoordScreen: frame = TAccessibleFrame::Screen; return true;
        case CoordWindow: frame = TAccessibleFrame::Window; return true;
        case CoordParent: frame = TAccessibleFrame::Parent; return true;
        default: return false;
    }
}

// The byte offset of character `index` (0 .. CharacterCount).
std::size_t ByteOffset(std::string_view s, int index) {
    // An index past the end gives s.size(). In "aé", index 1 is byte 1 and index 2 is byte 3.
    std::size_t i = 0;
    char32_t cp;
    for (int n = 0; n < index && i < s.size(); ++n) i = NextCodePoint(s, i, cp);
    return i;
}

}  // namespace

// Writes the form ParseId accepts. An id of 0 would give a path that Resolve refuses.
std::string NodePath(std::uint32_t id) { return std::string(NodePrefix) + std::to_string(id); }

bool TNodes::Resolve(const char* path, TObject& o) const {
    if (!path) return false;
    // The application resolves even before the window has given a tree.
    if (std::strcmp(path, RootPath) == 0) {
        o.App = true;
        return true;
    }
    const std::string_view p(path);
    std::uint32_t id = 0;
    // The prefix test must come before the second substr, which would throw on a path shorter than
    // the prefix. The first substr merely gives a shorter string, which compares unequal.
    if (!v_.Tree || p.substr(0, NodePrefix.size()) != NodePrefix ||
        !ParseId(p.substr(NodePrefix.size()), id))
        return false;
    // A well-formed path may name a node the current tree does not have; that fails as a bad path
    // does.
    o.Node = v_.Tree->Find(id);
    return o.Node != nullptr;
}

const TAccessibleNode* TNodes::Window() const {
    return v_.Tree && !v_.Tree->Nodes.empty() ? &v_.Tree->Nodes[0] : nullptr;
}

int TNodes::ChildCount(const TObject& o) const {
    if (o.App) return Window() ? 1 : 0;
    return platform::ChildCount(*v_.Tree, IndexOf(*o.Node));
}

const TAccessibleNode* TNodes::Child(const TObject& o, std::int64_t index) const {
    if (o.App) return index == 0 ? Window() : nullptr;
    const int child = ChildAt(*v_.Tree, IndexOf(*o.Node), index);
    return child < 0 ? nullptr : &NodeAt(child);
}

// The chain upwards is node, window, application, then the desktop reference held in the view.
TRef TNodes::Parent(const TObject& o) const {
    if (o.App) return v_.Desktop;
    if (o.Node->Parent < 0) return Root();
    return RefOf(NodeAt(o.Node->Parent));
}

int TNodes::IndexInParent(const TObject& o) const {
    if (o.App) return -1;
    if (o.Node->Parent < 0) return 0;  // the application's one child
    return platform::IndexInParent(*v_.Tree, IndexOf(*o.Node));
}

std::uint32_t TNodes::Role(const TObject& o) const {
    if (o.App) return RoleApplication;
    return o.Node->Role == TAccessibleRole::Window ? RoleFrame : RolePanel;
}

const char* TNodes::RoleName(const TObject& o) const {
    switch (Role(o)) {
        case RoleApplication: return "application";
        case RoleFrame: return "frame";
        default: return "panel";
    }
}

std::vector<const char*> TNodes::Interfaces(const TObject& o) const {
    if (o.App) return {IAccessible, IApplication};
    if (o.Node->Role == TAccessibleRole::Window) return {IAccessible, IComponent};
    return {IAccessible, IComponent, IText};
}

// Properties is accepted for each object although Interfaces does not list it.
bool TNodes::Has(const TObject& o, const char* iface) const {
    if (std::strcmp(iface, IProperties) == 0) return true;
    for (const char* i : Interfaces(o))
        if (std::strcmp(i, iface) == 0) return true;
    return false;
}

std::uint64_t TNodes::States(const TObject& o) const {
    if (o.App) return 0;
    // One flag may set several bits: asEnabled gives both StateEnabled and StateSensitive,
    // 0x1000100 together.
    static const struct {
        unsigned Ours;
        std::uint64_t Theirs;
    } map[] = {{asEnabled, 1ull << StateEnabled | 1ull << StateSensitive},
               {asVisible, 1ull << StateVisible},
               {asShowing, 1ull << StateShowing},
               {asResizable, 1ull << StateResizable}};
    const unsigned states = AccessibleStates(*o.Node);
    std::uint64_t bits = 0;
    for (const auto& m : map)
        if (states & m.Ours) bits |= m.Theirs;
    return bits;
}

// False means an unknown coordinate type, and `r` is then left untouched.
bool TNodes::Extents(const TAccessibleNode& n, std::uint32_t coord, TRect& r) const {
    TAccessibleFrame frame;
    if (!FrameOf(coord, frame)) return false;
    r = BoundsIn(*v_.Tree, IndexOf(n), frame, Origin());
    return true;
}

bool TNodes::ToClient(const TAccessibleNode& n, std::int32_t x, std::int32_t y, std::uint32_t coord,
                      TPoint& p) const {
    TAccessibleFrame frame;
    if (!FrameOf(coord, frame)) return false;
    // Goes the opposite way from Extents: from the caller's frame to client pixels.
    p = ClientPoint(*v_.Tree, IndexOf(n), frame, Origin(), {x, y});
    return true;
}

int CharacterCount(std::string_view s) {
    int n = 0;
    char32_t cp;
    for (std::size_t i = 0; i < s.size(); ++n) i = NextCodePoint(s, i, cp);
    return n;
}

// Needs 0 <= start <= end. The result points into the text `s` views and is valid only as long as
// that text.
std::string_view Characters(std::string_view s, int start, int end) {
    const std::size_t from = ByteOffset(s, start), to = ByteOffset(s, end);
    return s.substr(from, to - from);
}

// Decodes only the first character of `c`; an empty view gives 0.
std::uint32_t CodePoint(std::string_view c) {
    char32_t cp = 0;
    if (!c.empty()) NextCodePoint(c, 0, cp);
    return cp;
}

}  // namespace vcl::platform::atspi
