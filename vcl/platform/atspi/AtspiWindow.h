// The window's half of the AT-SPI2 bridge, the same for every Linux backend (X11, Wayland): when
// the bridge starts, what the window's wait watches for it, the AccessibleWanted event it reports,
// and the updates it hands over. A backend holds one per window and calls it from a few places:
//
//     NextEvent:          Start() first; wait on WakeFd() beside the display's descriptor (-1:
//                         nothing to watch); when that is readable, Wanted(event) says whether to
//                         report the event it filled in
//     AccessibleChanged:  Changed(source)
//     the window moved:   SetOrigin(corner), where the display tells it, while Reading()
#pragma once

#include <memory>

#include "vcl/platform/Platform.h"
#include "vcl/platform/atspi/AtspiBridge.h"

namespace vcl::platform::atspi {

class TWindowBridge {
public:
    // Starts the bridge on the first call: a window makes it at its first wait for events, when
    // its first frame has been presented, so that what the bridge costs comes after that frame.
    void Start() {
        if (started_) return;
        started_ = true;
        bridge_ = TBridge::Start();
    }
    // What the window's wait watches besides its display; -1 when there is no bridge (the session
    // has no bus), so that a wait with no time limit may block in the display alone.
    int WakeFd() const { return bridge_ ? bridge_->WakeFd() : -1; }
    // After WakeFd was readable: true when an assistive tool wants the tree, with `e` then the
    // AccessibleWanted event to report.
    bool Wanted(TEvent& e) {
        if (!bridge_ || !bridge_->Wanted()) return false;
        e = TEvent{};
        e.Kind = TEventKind::AccessibleWanted;
        return true;
    }
    // Whether a reader reads: only then is the window's position worth a round trip to learn.
    bool Reading() const { return bridge_ && bridge_->Reading(); }
    // IWindow::AccessibleChanged: the update goes to the bridge while a reader reads, and is not
    // even built otherwise.
    void Changed(IAccessibleSource& source) {
        if (Reading()) bridge_->Publish(source.Take());
    }
    // Where the client area's top-left corner is on the screen.
    void SetOrigin(TPoint origin) {
        if (bridge_) bridge_->SetOrigin(origin);
    }

private:
    std::unique_ptr<TBridge> bridge_;  // null without a session bus
    bool started_ = false;
};

}  // namespace vcl::platform::atspi
