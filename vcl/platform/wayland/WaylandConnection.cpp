/*
 * Holds the program's connection to a Wayland compositor: it binds the globals, follows outputs
 * and the seat as they come and go, and moves events. Bind must run after construction, and waits
 * through Roundtrip, which calls Pump until the compositor has answered. Pump reads and
 * dispatches, and the listeners it runs reach the shared state through the TConnection given as
 * their data. Failed calls go to Check, which ends the process through Fatal.
 */
#include "vcl/platform/wayland/WaylandConnection.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "tablet-unstable-v2-client-protocol.h"
#include "vcl/platform/wayland/WaylandGlobals.h"
#include "vcl/platform/wayland/WaylandSeat.h"
#include "vcl/platform/wayland/WaylandWindow.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace vcl::platform::wayland {

namespace {
using Clock = std::chrono::steady_clock;

// A compositor may treat a client that leaves its ping unanswered as hung. The answer is sent from
// dispatch, so it depends on Pump being called regularly.
const xdg_wm_base_listener wmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

// The proxy's address serves as the id, so an id is unique only while its proxy lives.
TOutputId IdOf(void* output) { return reinterpret_cast<TOutputId>(output); }
}  // namespace

[[noreturn]] void Fatal(const std::string& message) {
    // _Exit runs no destructors or atexit handlers, so nothing tries to use the broken connection
    // on the way out.
    ReportError(ProgramName(), message);
    std::_Exit(1);
}

const wl_output_listener TConnection::outputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void* data, wl_output* output) {
        // An output's properties arrive as separate events closed by this one. The scale is noted
        // when it comes, but windows are told here, once the set is complete, and only if Done
        // returns true.
        auto& c = *static_cast<TConnection*>(data);
        if (c.Outputs.Done(IdOf(output)))
            for (TWaylandWindow* w : c.Windows) w->OutputsChanged();
    },
    [](void* data, wl_output* output, std::int32_t factor) {
        static_cast<TConnection*>(data)->Outputs.Scale(IdOf(output), factor);
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {}};

const wl_registry_listener TConnection::registryListener = {&TConnection::Global,
                                                            &TConnection::GlobalRemove};

// Each global at the newest version the backend knows and the compositor offers; one older than
// the backend needs is left alone, as if it were not there.
void TConnection::Global(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version) {
    auto& c = *static_cast<TConnection*>(data);
    // The lower of the two versions is bound: a seat offered at 9 is bound at 8, one offered at 5
    // stays at 5. Asking for more than is offered would be a protocol error.
    auto bind = [&](const wl_interface* i, std::uint32_t upTo) {
        return wl_registry_bind(registry, name, i, std::min(version, upTo));
    };
    const std::string is = interface;
    if (is == wl_compositor_interface.name && version >= 4 && !c.Compositor) {
        c.Compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (is == wl_shm_interface.name && !c.Shm) {
        c.Shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (is == xdg_wm_base_interface.name && !c.WmBase) {
        c.WmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(c.WmBase, &wmBaseListener, &c);
    } else if (is == wl_seat_interface.name && !c.Seat) {
        // One seat: the first announced, or the next one after it is removed.
        c.seatName_ = name;
        c.Seat = std::make_unique<TSeat>(c, static_cast<wl_seat*>(bind(&wl_seat_interface, 8)),
                                         std::min(version, 8u));
    } else if (is == wl_output_interface.name && version >= 2) {
        // Version 2 is the first with the scale and done events that the listener relies on. The
        // name is kept beside the proxy because a removal announces nothing else.
        auto* o = static_cast<wl_output*>(bind(&wl_output_interface, 2));
        wl_output_add_listener(o, &outputListener, &c);
        c.outputs_.push_back({name, o});
        c.Outputs.Add(IdOf(o));
    } else if (is == zxdg_decoration_manager_v1_interface.name && !c.Decorations) {
        c.Decorations = static_cast<zxdg_decoration_manager_v1*>(
            bind(&zxdg_decoration_manager_v1_interface, 1));
    } else if (is == wp_viewporter_interface.name && !c.Viewporter) {
        c.Viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (is == wp_fractional_scale_manager_v1_interface.name && !c.FractionalScale) {
        c.FractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
            bind(&wp_fractional_scale_manager_v1_interface, 1));
    } else if (is == zwp_tablet_manager_v2_interface.name && !c.Tablets) {
        c.Tablets = static_cast<zwp_tablet_manager_v2*>(bind(&zwp_tablet_manager_v2_interface, 1));
        // Globals come in no fixed order; a seat that was announced before the tablet manager gets
        // its tablets here.
        if (c.Seat) c.Seat->BindTablets();
    }
}

// An output or the seat may go at any time; the globals a window is made of stay for the
// connection's life in every compositor there is.
void TConnection::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& c = *static_cast<TConnection*>(data);
    if (c.Seat && name == c.seatName_) {
        c.Seat.reset();
        c.seatName_ = 0;
        return;
    }
    for (auto it = c.outputs_.begin(); it != c.outputs_.end(); ++it)
        if (it->Name == name) {
            // The proxy is copied out before erase invalidates the iterator. It is destroyed last,
            // as its address is still the id that Outputs and the windows are given.
            auto* gone = static_cast<wl_output*>(it->Proxy);
            c.outputs_.erase(it);
            c.Outputs.Remove(IdOf(gone));
            for (TWaylandWindow* w : c.Windows) w->OutputGone(IdOf(gone));
            wl_output_destroy(gone);
            break;
        }
}

TConnection::TConnection(wl_display* dpy, std::string name) : dpy_(dpy), name_(std::move(name)) {}

// Objects bound during the first roundtrip send their first events after its answer, hence the
// second. Globals bound too old count as missing, so a wl_compositor of version 3 ends in the
// exception, which names just the first one lacking.
void TConnection::Bind() {
    registry_ = wl_display_get_registry(dpy_);
    wl_registry_add_listener(registry_, &registryListener, this);
    Roundtrip();  // the globals
    Roundtrip();  // what they tell at once: outputs' scales, the seat's capabilities
    std::string missing;
    if (!Compositor)
        missing = "wl_compositor 4";
    else if (!Shm)
        missing = "wl_shm";
    else if (!WmBase)
        missing = "xdg_wm_base";
    if (!missing.empty()) throw Exception("Wayland display \"" + name_ + "\" offers no " + missing);
}

TConnection::~TConnection() {
    // The seat and every proxy must go before the disconnect, since destroying them still uses the
    // display.
    Seat.reset();
    for (TGlobal& o : outputs_) wl_output_destroy(static_cast<wl_output*>(o.Proxy));
    if (Tablets) zwp_tablet_manager_v2_destroy(Tablets);
    if (Decorations) zxdg_decoration_manager_v1_destroy(Decorations);
    if (Viewporter) wp_viewporter_destroy(Viewporter);
    if (FractionalScale) wp_fractional_scale_manager_v1_destroy(FractionalScale);
    if (WmBase) xdg_wm_base_destroy(WmBase);
    if (Shm) wl_shm_destroy(Shm);
    if (Compositor) wl_compositor_destroy(Compositor);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(dpy_);
}

TWaylandWindow* TConnection::WindowOf(wl_surface* surface) const {
    for (TWaylandWindow* w : Windows)
        if (w->Surface() == surface) return w;
    return nullptr;
}

// Returns only when rc is not negative. EPROTO means the compositor rejected a request, and the
// message then names the interface and code; other errors are reported as a lost connection.
void TConnection::Check(int rc) const {
    if (rc >= 0) return;
    const int error = wl_display_get_error(dpy_);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(dpy_, &interface, &id);
        Fatal("Wayland display \"" + name_ + "\" reported " +
              ProtocolErrorText(interface ? interface->name : nullptr, code));
    }
    Fatal("lost the connection to Wayland display \"" + name_ + "\"");
}

// Waits up to timeoutMs for the compositor or the descriptor `also` (negative for none).
// prepare_read fails while events are queued, so those are dispatched first. Once it succeeds,
// each way out must either read or cancel, or the read stays announced and other readers of the
// display would block.
bool TConnection::Pump(int timeoutMs, int also, bool* alsoReady) {
    while (wl_display_prepare_read(dpy_) != 0) Check(wl_display_dispatch_pending(dpy_));
    short events = POLLIN;
    if (wl_display_flush(dpy_) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(dpy_);
            Check(-1);
        }
        events |= POLLOUT;  // the compositor reads slowly: wait for room too
    }
    pollfd p[2] = {{wl_display_get_fd(dpy_), events, 0}, {also, POLLIN, 0}};
    const int ready = poll(p, also >= 0 ? 2 : 1, timeoutMs);
    if (alsoReady) *alsoReady = ready > 0 && also >= 0 && (p[1].revents & POLLIN);
    // False means a timeout, an interrupted poll or input on `also` alone. Room to write returns
    // true with nothing read, so that the caller's next Pump flushes the rest. An error or hangup
    // goes on to the read, whose failure Check reports.
    if (ready <= 0 || !(p[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        wl_display_cancel_read(dpy_);
        if (ready > 0 && (p[0].revents & POLLOUT)) return true;
        return false;
    }
    Check(wl_display_read_events(dpy_));
    Check(wl_display_dispatch_pending(dpy_));
    return true;
}

// The compositor handles requests in order, so the answer to this sync follows the events caused
// by all earlier ones. The listener writes to the local `done`, which is why the loop is left only
// when it is set or through Fatal.
void TConnection::Roundtrip() {
    bool done = false;
    static const wl_callback_listener doneListener = {
        [](void* data, wl_callback* cb, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(cb);
        }};
    wl_callback* cb = wl_display_sync(dpy_);
    wl_callback_add_listener(cb, &doneListener, &done);
    const auto deadline = Clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    while (!done) {
        // Each Pump gets what is left of one deadline, so a stream of other events cannot prolong
        // the wait. A false Pump before the deadline, as after a signal, just tries again; a rest
        // under 1 ms rounds to 0 and counts as expired.
        auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (rest.count() <= 0 || (!Pump(int(rest.count())) && Clock::now() >= deadline))
            Fatal("Wayland display \"" + name_ + "\" did not answer within " +
                  std::to_string(AnswerTimeoutMs / 1000) + " seconds");
    }
}

}  // namespace vcl::platform::wayland
