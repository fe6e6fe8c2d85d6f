// The accessible tree of a form: what assistive tools read of it, built from its controls as
// plain data (platform::TAccessibleTree) that a backend publishes the platform's way.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/platform/Platform.h"

namespace vcl {

class TControl;

// What the tree needs of a window beyond its controls (a form gives it: AccessibleTree(TForm) in
// Forms.h), so that the tree is built from controls alone.
struct TAccessibleWindow {
    const TControl& Control;  // the window: its name, id and children
    int ClientWidth = 0, ClientHeight = 0;
    TRect View;  // the part of the client area that shows (client pixels)
    bool Showing = false;
};

// The tree of `window` as it stands. The window's AccessibleName (or, without one, its Caption)
// names it, it shows no text and its bounds are its client area. Under it come its visible
// controls whose parents are visible, in stacking order, each a Panel named by its
// AccessibleName, with its Caption as its text and its bounds in the window's client pixels
// (scrolling moved); it is Showing when a part of it lies inside every ancestor and the view.
// Strings are made valid (AccessibleText) and past MaxAccessibleNodes controls are left out.
platform::TAccessibleTree AccessibleTree(const TAccessibleWindow& window);

// `text` as a tree holds it: each malformed sequence, surrogate and NUL turned into U+FFFD, and
// cut after the last whole character that fits in MaxAccessibleText bytes.
std::string AccessibleText(std::string_view text);

// What changed from `before` to `after`: one entry per node of `after` that is in both and
// differs in name, text, bounds, showing, or the list of its children (by Id), in the order of
// `after`'s nodes. A node that came or went changes its parent's children.
std::vector<platform::TAccessibleChange> AccessibleChanges(const platform::TAccessibleTree& before,
                                                           const platform::TAccessibleTree& after);

// A form's side of the seam: builds the tree (with `build`) when a window takes it and remembers
// it, so that the next take says what changed.
class TAccessibleSource : public platform::IAccessibleSource {
public:
    explicit TAccessibleSource(std::function<platform::TAccessibleTree()> build)
        : build_(std::move(build)) {}
    platform::TAccessibleUpdate Take() override;

private:
    std::function<platform::TAccessibleTree()> build_;
    std::shared_ptr<const platform::TAccessibleTree> taken_;
};

}  // namespace vcl
