// The connection to the compositor and its globals: the registry, each global bound at a version
// the backend knows, and let go of when the compositor removes it. The shell's side effects only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vcl/platform/wayland/WaylandClient.h"
#include "vcl/platform/wayland/WaylandSurface.h"

struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zwp_tablet_manager_v2;

namespace vcl::platform::wayland {

// How long the compositor may take to answer a roundtrip or the first configure.
constexpr int AnswerTimeoutMs = 5000;

// Ends the process with one line on standard error.
[[noreturn]] void Fatal(const std::string& message);

class TSeat;
class TWaylandWindow;

class TConnection {
public:
    TConnection(wl_display* dpy, std::string name);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    wl_display* Display() const { return dpy_; }
    const std::string& Name() const { return name_; }

    // Binds the globals; throws Exception naming the first one missing that a window needs.
    void Bind();
    // Ends the process with one line when the connection has failed (`rc` < 0).
    void Check(int rc) const;
    // Waits up to `timeoutMs` (-1: for as long as it takes) for the compositor and dispatches
    // what it sent; false when nothing came. `also`, when not -1, is watched too: `alsoReady`
    // tells whether it became readable.
    bool Pump(int timeoutMs, int also = -1, bool* alsoReady = nullptr);
    // A roundtrip that has to be answered within AnswerTimeoutMs.
    void Roundtrip();

    wl_compositor* Compositor = nullptr;
    wl_shm* Shm = nullptr;
    xdg_wm_base* WmBase = nullptr;
    zxdg_decoration_manager_v1* Decorations = nullptr;
    wp_viewporter* Viewporter = nullptr;
    wp_fractional_scale_manager_v1* FractionalScale = nullptr;
    zwp_tablet_manager_v2* Tablets = nullptr;
    std::unique_ptr<TSeat> Seat;  // null while the compositor offers none
    TOutputScales Outputs;
    std::set<TWaylandWindow*> Windows;

    TWaylandWindow* WindowOf(wl_surface* surface) const;

private:
    struct TGlobal {
        std::uint32_t Name;
        void* Proxy;
    };
    static void Global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry*, std::uint32_t name);
    static const wl_registry_listener registryListener;
    static const wl_output_listener outputListener;

    wl_display* dpy_;
    std::string name_;
    wl_registry* registry_ = nullptr;
    std::vector<TGlobal> outputs_;  // wl_output proxies
    std::uint32_t seatName_ = 0;
};

}  // namespace vcl::platform::wayland
