// The AT-SPI2 objects of one window, as a model over the newest accessible tree: the application
// at /org/a11y/atspi/accessible/root (Accessible, Application), whose one child is the window;
// each node of the tree at /org/a11y/atspi/accessible/<Id> (Accessible, Component; panels also
// Text); and /org/a11y/atspi/cache (Cache). What each object is, in AT-SPI's words and numbers:
// its path, parent, children, role, interfaces, states, and its bounds and points in AT-SPI's
// coordinate types. The tree's own queries (AccessibleQueries.h) answer; this only translates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/atspi/AtspiWire.h"

namespace vcl::platform::atspi {

constexpr const char* RootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* NullPath = "/org/a11y/atspi/null";
constexpr const char* CachePath = "/org/a11y/atspi/cache";
constexpr const char* RegistryName = "org.a11y.atspi.Registry";

constexpr const char* IAccessible = "org.a11y.atspi.Accessible";
constexpr const char* IApplication = "org.a11y.atspi.Application";
constexpr const char* IComponent = "org.a11y.atspi.Component";
constexpr const char* IText = "org.a11y.atspi.Text";
constexpr const char* ICache = "org.a11y.atspi.Cache";
constexpr const char* IProperties = "org.freedesktop.DBus.Properties";
constexpr const char* IEventObject = "org.a11y.atspi.Event.Object";

// AT-SPI's numbers (AtspiRole, AtspiCoordType, AtspiComponentLayer, AtspiTextGranularity).
enum : std::uint32_t { RoleFrame = 23, RolePanel = 39, RoleApplication = 75 };
enum : std::uint32_t { CoordScreen = 0, CoordWindow = 1, CoordParent = 2 };
enum : std::uint32_t { LayerWidget = 3, LayerWindow = 7 };
enum : std::uint32_t { GranularityChar = 0, GranularityParagraph = 4 };

// What the answers depend on, as plain data.
struct TView {
    std::shared_ptr<const TAccessibleTree> Tree;  // none before the window gave its first
    std::string BusName;                          // our unique name on the accessibility bus
    std::string AppName;                          // the program's name
    TRef Desktop{RegistryName, RootPath};         // the application's parent
    bool OriginKnown = false;                     // where the client area's corner is on the
    TPoint Origin;                                // screen, when the display tells
    int AppId = 0;                                // what the registry set as Application.Id
};

// An object a call names: the application, or a node of the tree.
struct TObject {
    bool App = false;
    const TAccessibleNode* Node = nullptr;  // a node when not the application
};

std::string NodePath(std::uint32_t id);

class TNodes {
public:
    explicit TNodes(const TView& view) : v_(view) {}
    const TView& View() const { return v_; }

    // The object at `path`; false for a path that names none (also a malformed one).
    bool Resolve(const char* path, TObject& o) const;
    TRef Root() const { return {v_.BusName, RootPath}; }
    TRef RefOf(const TAccessibleNode& n) const { return {v_.BusName, NodePath(n.Id)}; }
    TRef Null() const { return {v_.BusName, NullPath}; }
    // Node `index` of the tree, and a node's index.
    const TAccessibleNode& NodeAt(int index) const { return v_.Tree->Nodes[std::size_t(index)]; }
    int IndexOf(const TAccessibleNode& n) const { return int(&n - v_.Tree->Nodes.data()); }

    int ChildCount(const TObject& o) const;
    // Null when `index` is out of range.
    const TAccessibleNode* Child(const TObject& o, std::int64_t index) const;
    TRef Parent(const TObject& o) const;
    int IndexInParent(const TObject& o) const;
    std::string Name(const TObject& o) const { return o.App ? v_.AppName : o.Node->Name; }
    std::uint32_t Role(const TObject& o) const;
    const char* RoleName(const TObject& o) const;
    std::vector<const char*> Interfaces(const TObject& o) const;
    // Whether the object has `iface` (every object has Properties).
    bool Has(const TObject& o, const char* iface) const;
    // AtspiStateType bits (of 64).
    std::uint64_t States(const TObject& o) const;

    // The node's bounds in `coord`; false for a coordinate type AT-SPI does not have. Screen
    // coordinates are the window's where the display does not tell its position.
    bool Extents(const TAccessibleNode& n, std::uint32_t coord, TRect& r) const;
    // The point (x, y) given in `coord` from node `n`, as client pixels.
    bool ToClient(const TAccessibleNode& n, std::int32_t x, std::int32_t y, std::uint32_t coord,
                  TPoint& p) const;

private:
    TPoint Origin() const { return v_.OriginKnown ? v_.Origin : TPoint{}; }
    const TAccessibleNode* Window() const;
    const TView& v_;
};

// Text offsets count characters (code points, as Utf8.h decodes them) of the tree's UTF-8.
int CharacterCount(std::string_view s);
// Characters `start` to `end` (0 .. CharacterCount) of `s`.
std::string_view Characters(std::string_view s, int start, int end);
// The code point of the one character `c`; 0 for none.
std::uint32_t CodePoint(std::string_view c);

}  // namespace vcl::platform::atspi
