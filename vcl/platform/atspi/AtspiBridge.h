// AT-SPI2 for a window of any Linux backend (X11, Wayland): its accessible tree published on the
// desktop's accessibility bus, for screen readers and automation tools.
//
// The bridge runs on a thread of its own, which alone holds the D-Bus connections and answers
// from the newest immutable tree the window gave it. The window never waits for D-Bus: it hands
// over an update under a lock held for a move, and a client that floods the bridge with calls
// keeps only the bridge's thread busy. The thread never touches the window.
//
// It costs nothing without an assistive tool. With no session bus (no address in the environment
// and no socket in XDG_RUNTIME_DIR) Start returns null: no thread, no library loaded, no message.
// With one, the thread loads libdbus, asks the session bus whether accessibility is enabled
// (org.a11y.Status: IsEnabled or ScreenReaderEnabled, without starting the bus launcher) and
// watches for that to change; only then does it connect to the accessibility bus
// (org.a11y.Bus.GetAddress), and the window is asked for its tree (Wanted) and then embedded in
// the registry (org.a11y.atspi.Socket.Embed). Every failure on the way is silent: the program
// runs as it would without accessibility.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "vcl/platform/Platform.h"

namespace vcl::platform::atspi {

class TBridge {
public:
    // Null when the session has no D-Bus.
    static std::unique_ptr<TBridge> Start() {
        std::string bus = SessionBusAddress();
        return bus.empty() ? nullptr : Open(std::move(bus));
    }
    // The session bus's address: the environment's, else the usual socket of the user's session;
    // empty when there is none. Inline, so that a program without one runs none of the bridge's
    // code (which then need not even be paged in).
    static std::string SessionBusAddress() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (address && *address) return address;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return {};
        std::string path = std::string(runtime) + "/bus";
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
        return "unix:path=" + path;
    }
    // Stops the thread; returns at once even while the bus is slow to answer.
    ~TBridge();
    TBridge(const TBridge&) = delete;
    TBridge& operator=(const TBridge&) = delete;

    // A descriptor that is readable when the window is to report AccessibleWanted; Wanted empties
    // it and says whether it was.
    int WakeFd() const { return windowWake_; }
    bool Wanted();
    // Whether the bridge takes the window's updates: from when it asks for the tree on.
    bool Reading() const;
    // The window's newest tree and what changed, to answer from and to announce.
    void Publish(TAccessibleUpdate update);
    // Where the client area's top-left corner is on the screen, when the display tells.
    void SetOrigin(TPoint origin);

    struct TState;

private:
    static std::unique_ptr<TBridge> Open(std::string sessionBus);
    TBridge(std::string address);
    void Run();

    int windowWake_ = -1;
    std::unique_ptr<TState> state_;
};

}  // namespace vcl::platform::atspi
