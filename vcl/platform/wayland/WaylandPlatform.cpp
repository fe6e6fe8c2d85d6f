// The Wayland backend's opener: the connection, and the windows on it. The units, by concern:
// WaylandConnection (the registry and its globals), WaylandSeat (pointer, keyboard, touch, pens),
// WaylandBuffers (shared memory), WaylandWindow (the toplevel), each a shell around its pure part
// (WaylandGlobals, WaylandEvents, WaylandPixels, WaylandSurface, WaylandFrame).
#include "vcl/platform/wayland/WaylandPlatform.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>

#include "vcl/platform/wayland/WaylandClient.h"
#include "vcl/platform/wayland/WaylandConnection.h"
#include "vcl/platform/wayland/WaylandGlobals.h"
#include "vcl/platform/wayland/WaylandWindow.h"

namespace vcl::platform {

namespace {

using namespace wayland;

// libwayland's own log would add lines of its own to a fault's one line.
void QuietLog(const char*, va_list) {}

class TWaylandPlatform : public IPlatform {
public:
    explicit TWaylandPlatform(std::unique_ptr<TConnection> c)
        : c_(std::move(c)), scale_(c_->Outputs.Largest() * ScaleOne) {}
    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) override {
        return std::make_unique<TWaylandWindow>(*c_, scale_, options);
    }
    std::uint64_t NowMs() override {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    }
    int Scale() override { return scale_; }

private:
    std::unique_ptr<TConnection> c_;
    int scale_;  // of the outputs at start; a window follows its surface's own
};

}  // namespace

bool wayland::LoadClient(std::string& error) {
    static std::string failed;
    static const bool loaded = dl::Load("libwayland-client.so.0", dl::TBinding::Lazy, Wl, failed);
    error = failed;
    return loaded;
}

std::unique_ptr<IPlatform> wayland::Open() {
    const std::string name =
        DisplayName(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
    if (name.empty()) throw Exception("WAYLAND_DISPLAY is not set");
    std::string error;
    if (!LoadClient(error)) throw Exception(error);
    wl_log_set_handler_client(QuietLog);
    wl_display* dpy = wl_display_connect(name.c_str());
    if (!dpy) throw Exception("cannot connect to Wayland display \"" + name + "\"");
    auto c = std::make_unique<TConnection>(dpy, name);
    c->Bind();
    return std::make_unique<TWaylandPlatform>(std::move(c));
}

}  // namespace vcl::platform
