/*
 * Runs a Wayland display on a thread of its own and records what a client does with its toplevel.
 * Client requests reach the handler tables while Loop dispatches under mutex_, and the handlers
 * update the one TState that the test's calls read or send events from under the same mutex. The
 * usual path is: bind the globals, create a surface, give it an xdg_surface and a toplevel,
 * receive the first configure, acknowledge it and commit buffers. The event methods send through
 * resources the client has created, so a test must wait for those, for example with WaitFor and
 * HasToplevel, before it calls them.
 */
#include "TestCompositor.h"
#include "vcl/platform/wayland/WaylandEvents.h"
// Xlib's macros come after the layer's headers.
#include "X11Harness.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace e2e {

// Everything known about the client, guarded by the compositor's mutex_. There is one slot for
// each kind of resource, so a newly created one replaces the one noted before.
struct TTestCompositor::TState {
    TCompositorOptions Options;
    wl_display* Display = nullptr;
    wl_resource* Surface = nullptr;  // the toplevel's wl_surface
    wl_resource* XdgSurface = nullptr;
    wl_resource* Toplevel = nullptr;
    wl_resource* Fractional = nullptr;
    wl_resource* Pointer = nullptr;
    wl_resource *PendingBuffer = nullptr, *HeldBuffer = nullptr;
    std::vector<wl_resource*> FrameCallbacks;
    // PendingScale is what the client asked for last; Commit turns it into BufferScale. The
    // viewport's size has no pending copy and is stored as soon as it is set.
    int PendingScale = 1, BufferScale = 1, ViewWidth = 0, ViewHeight = 0;
    // Serial counts the configures sent, from 1. Acked stays 0 until the client acknowledges one.
    std::uint32_t Acked = 0, Serial = 0;
    bool PointerInside = false;
    std::vector<TCommit> Commits;
    std::vector<TRequest> Requests;
    std::string Title, AppId;
    std::vector<std::shared_ptr<void>> Globals;  // what the globals' binds are given
};

namespace {

using TState = TTestCompositor::TState;

// Works for the resources created in these handlers and in Bind, as each gets the TState as its
// user data. A wl_shm buffer belongs to libwayland and must not be passed here.
TState& StateOf(wl_resource* r) { return *static_cast<TState*>(wl_resource_get_user_data(r)); }
// Serves the destroy and release requests. libwayland leaves it to the handler to destroy the
// resource.
void Destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }

// --- wl_surface ------------------------------------------------------------------------------

void Commit(wl_client*, wl_resource* surface) {
    TState& s = StateOf(surface);
    // Only the surface that was given to get_xdg_surface is recorded; commits of others, such as a
    // cursor's, end here.
    if (surface != s.Surface) return;
    s.BufferScale = s.PendingScale;
    // A commit without a new buffer adds no TCommit, but still goes on to the frame callbacks
    // below.
    if (s.PendingBuffer) {
        wl_shm_buffer* shm = wl_shm_buffer_get(s.PendingBuffer);
        // wl_shm_buffer_get gives null for a buffer that is not shared memory; such a buffer is
        // held like the others but its pixels are not recorded.
        if (shm) {
            TCommit c;
            c.Width = wl_shm_buffer_get_width(shm);
            c.Height = wl_shm_buffer_get_height(shm);
            c.ViewWidth = s.ViewWidth;
            c.ViewHeight = s.ViewHeight;
            c.BufferScale = s.BufferScale;
            c.Acked = s.Acked;
            const int stride = wl_shm_buffer_get_stride(shm);
            // The pixels lie in memory the client shares and may shrink. Between begin and end
            // libwayland catches the fault that reading a truncated pool would raise, so all
            // reading must stay inside the pair.
            wl_shm_buffer_begin_access(shm);
            const auto* data = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(shm));
            c.Pixels.resize(std::size_t(c.Width) * c.Height);
            // Copied row by row because the stride may be wider than the pixels. The copy has no
            // padding, which is what TCommit::At relies on when it indexes by Width.
            for (int y = 0; y < c.Height; ++y)
                std::memcpy(&c.Pixels[std::size_t(y) * c.Width], data + std::size_t(y) * stride,
                            std::size_t(c.Width) * 4);
            wl_shm_buffer_end_access(shm);
            s.Commits.push_back(std::move(c));
            // Drops the oldest commits: with KeptCommits at 3 and four stored, the first one goes.
            // With 0 nothing is dropped.
            if (s.Options.KeptCommits && s.Commits.size() > s.Options.KeptCommits)
                s.Commits.erase(s.Commits.begin(),
                                s.Commits.end() - std::ptrdiff_t(s.Options.KeptCommits));
        }
        // Held until the next buffer takes its place, as a compositor that shows it would.
        if (s.HeldBuffer && s.HeldBuffer != s.PendingBuffer) wl_buffer_send_release(s.HeldBuffer);
        s.HeldBuffer = s.PendingBuffer;
        s.PendingBuffer = nullptr;
    }
    // With this option off the callbacks stay queued and unanswered, which is how a test sees what
    // the client does when no frame is ever announced.
    if (s.Options.FrameCallbacks) {
        for (wl_resource* cb : s.FrameCallbacks) {
            wl_callback_send_done(cb, 0);
            wl_resource_destroy(cb);
        }
        s.FrameCallbacks.clear();
    }
}

// attach and set_buffer_scale only note their value, and Commit puts it into effect. After a null
// buffer is attached nothing is pending, so the next commit records no pixels. The empty handlers
// are needed because libwayland aborts on a request whose entry is null.
const struct wl_surface_interface surfaceImpl = {
    .destroy = Destroy,
    .attach = [](wl_client*, wl_resource* r, wl_resource* buffer, std::int32_t,
                 std::int32_t) { StateOf(r).PendingBuffer = buffer; },
    .damage = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t) {},
    .frame =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            wl_resource* cb = wl_resource_create(client, &wl_callback_interface, 1, id);
            TState* s = &StateOf(r);
            wl_resource_set_implementation(cb, nullptr, s, [](wl_resource* res) {
                TState& st = StateOf(res);
                std::erase(st.FrameCallbacks, res);
            });
            s->FrameCallbacks.push_back(cb);
        },
    .set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {},
    .set_input_region = [](wl_client*, wl_resource*, wl_resource*) {},
    .commit = Commit,
    .set_buffer_transform = [](wl_client*, wl_resource*, std::int32_t) {},
    .set_buffer_scale = [](wl_client*, wl_resource* r,
                           std::int32_t scale) { StateOf(r).PendingScale = scale; },
    .damage_buffer = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {},
    .offset = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
};

const struct wl_region_interface regionImpl = {
    .destroy = Destroy,
    .add = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .subtract = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) {},
};

const struct wl_compositor_interface compositorImpl = {
    .create_surface =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            // The surface is not tracked yet. It becomes TState::Surface only when the client
            // passes it to get_xdg_surface.
            wl_resource* s = wl_resource_create(client, &wl_surface_interface, 4, id);
            wl_resource_set_implementation(s, &surfaceImpl, &StateOf(r), nullptr);
        },
    .create_region =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            wl_resource* g = wl_resource_create(client, &wl_region_interface, 1, id);
            wl_resource_set_implementation(g, &regionImpl, &StateOf(r), nullptr);
        },
};

// --- xdg-shell -------------------------------------------------------------------------------

void Record(wl_resource* r, const char* name, std::uint32_t edges = 0, int x = 0, int y = 0) {
    StateOf(r).Requests.push_back({name, edges, x, y});
}

// Requests to move, resize, maximize or minimize are recorded but not carried out. A client that
// asks to be maximized therefore gets no configure until the test sends one with Configure.
const struct xdg_toplevel_interface toplevelImpl = {
    .destroy = Destroy,
    .set_parent = [](wl_client*, wl_resource*, wl_resource*) {},
    .set_title = [](wl_client*, wl_resource* r, const char* t) { StateOf(r).Title = t; },
    .set_app_id = [](wl_client*, wl_resource* r, const char* a) { StateOf(r).AppId = a; },
    .show_window_menu = [](wl_client*, wl_resource* r, wl_resource*, std::uint32_t, std::int32_t x,
                           std::int32_t y) { Record(r, "window_menu", 0, x, y); },
    .move = [](wl_client*, wl_resource* r, wl_resource*, std::uint32_t) { Record(r, "move"); },
    .resize = [](wl_client*, wl_resource* r, wl_resource*, std::uint32_t,
                 std::uint32_t edges) { Record(r, "resize", edges); },
    .set_max_size = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
    .set_min_size = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
    .set_maximized = [](wl_client*, wl_resource* r) { Record(r, "set_maximized"); },
    .unset_maximized = [](wl_client*, wl_resource* r) { Record(r, "unset_maximized"); },
    .set_fullscreen = [](wl_client*, wl_resource*, wl_resource*) {},
    .unset_fullscreen = [](wl_client*, wl_resource*) {},
    .set_minimized = [](wl_client*, wl_resource* r) { Record(r, "set_minimized"); },
};

// Sends one complete configure and returns its serial. The toplevel event carries size and states,
// and the xdg_surface event that follows closes the sequence, so their order matters. A size of 0
// by 0 leaves the choice to the client. The caller holds mutex_, and both resources must exist.
std::uint32_t SendConfigure(TState& s, int width, int height, bool maximized) {
    wl_array states;
    wl_array_init(&states);
    if (maximized)
        *static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t))) =
            XDG_TOPLEVEL_STATE_MAXIMIZED;
    xdg_toplevel_send_configure(s.Toplevel, width, height, &states);
    wl_array_release(&states);
    // These serials are counted apart from the display's own, which the pointer events use. The
    // first configure carries 1, the next 2.
    const std::uint32_t serial = ++s.Serial;
    xdg_surface_send_configure(s.XdgSurface, serial);
    return serial;
}

const struct xdg_surface_interface xdgSurfaceImpl = {
    .destroy = Destroy,
    .get_toplevel =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            TState& s = StateOf(r);
            // Loop watches for this pointer to become non-null before it sends the first
            // configure.
            s.Toplevel = wl_resource_create(client, &xdg_toplevel_interface, 2, id);
            wl_resource_set_implementation(s.Toplevel, &toplevelImpl, &s, nullptr);
        },
    .get_popup = nullptr,
    .set_window_geometry = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t) {},
    .ack_configure = [](wl_client*, wl_resource* r,
                        std::uint32_t serial) { StateOf(r).Acked = serial; },
};

const struct xdg_wm_base_interface wmBaseImpl = {
    .destroy = Destroy,
    .create_positioner = nullptr,
    .get_xdg_surface =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource* surface) {
            TState& s = StateOf(r);
            s.Surface = surface;
            s.XdgSurface = wl_resource_create(client, &xdg_surface_interface, 2, id);
            wl_resource_set_implementation(s.XdgSurface, &xdgSurfaceImpl, &s, nullptr);
            // Sent here when the client already has its fractional scale object; one created later
            // hears a scale only through SetPreferredScale. The value is in 120ths, so 180 means
            // 1.5.
            if (s.Fractional && s.Options.PreferredScale)
                wp_fractional_scale_v1_send_preferred_scale(
                    s.Fractional, std::uint32_t(s.Options.PreferredScale));
        },
    .pong = [](wl_client*, wl_resource*, std::uint32_t) {},
};

// --- Scale -----------------------------------------------------------------------------------

const struct wp_viewport_interface viewportImpl = {
    .destroy = Destroy,
    .set_source = [](wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {},
    .set_destination =
        [](wl_client*, wl_resource* r, std::int32_t w, std::int32_t h) {
            // Stored at once and copied into each later commit until the client sets another size.
            StateOf(r).ViewWidth = w;
            StateOf(r).ViewHeight = h;
        },
};

const struct wp_viewporter_interface viewporterImpl = {
    .destroy = Destroy,
    .get_viewport =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource*) {
            wl_resource* v = wl_resource_create(client, &wp_viewport_interface, 1, id);
            wl_resource_set_implementation(v, &viewportImpl, &StateOf(r), nullptr);
        },
};

const struct wp_fractional_scale_v1_interface fractionalImpl = {.destroy = Destroy};

const struct wp_fractional_scale_manager_v1_interface fractionalManagerImpl = {
    .destroy = Destroy,
    .get_fractional_scale =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource*) {
            TState& s = StateOf(r);
            // Kept so that get_xdg_surface and SetPreferredScale can send the scale through it.
            s.Fractional = wl_resource_create(client, &wp_fractional_scale_v1_interface, 1, id);
            wl_resource_set_implementation(s.Fractional, &fractionalImpl, &s, nullptr);
        },
};

// --- Seat and output -------------------------------------------------------------------------

const struct wl_pointer_interface pointerImpl = {
    .set_cursor = [](wl_client*, wl_resource*, std::uint32_t, wl_resource*, std::int32_t,
                     std::int32_t) {},
    .release = Destroy,
};

const struct wl_seat_interface seatImpl = {
    .get_pointer =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            TState& s = StateOf(r);
            s.Pointer =
                wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(s.Pointer, &pointerImpl, &s, nullptr);
        },
    .get_keyboard = nullptr,
    .get_touch = nullptr,
    .release = Destroy,
};

// Announces a global and, for each client that binds it, creates a resource with the given
// handlers and the shared state. onBind, if given, then sends the events a client expects right
// after binding.
template <class Impl>
void Bind(wl_display* display, const wl_interface* interface, int version, const Impl* impl,
          TState* s, void (*onBind)(wl_resource*, TState&) = nullptr) {
    struct TGlobal {
        const Impl* Implementation;
        const wl_interface* Interface;
        TState* State;
        void (*OnBind)(wl_resource*, TState&);
    };
    // wl_global_create passes a single pointer to the bind function, so what it needs is packed
    // together. TState::Globals keeps the pack alive, because a client may bind long after this
    // call returns.
    auto g = std::make_shared<TGlobal>(TGlobal{impl, interface, s, onBind});
    s->Globals.push_back(g);
    wl_global_create(display, interface, version, g.get(),
                     [](wl_client* client, void* data, std::uint32_t v, std::uint32_t id) {
                         auto* global = static_cast<TGlobal*>(data);
                         // v is the version the client chose, which may be lower than the one
                         // announced.
                         wl_resource* r = wl_resource_create(client, global->Interface, int(v), id);
                         wl_resource_set_implementation(r, global->Implementation, global->State,
                                                        nullptr);
                         if (global->OnBind) global->OnBind(r, *global->State);
                     });
}

const struct wl_output_interface outputImpl = {.release = Destroy};

}  // namespace

TTestCompositor::TTestCompositor(const TCompositorOptions& options)
    : state_(std::make_unique<TState>()) {
    state_->Options = options;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/glidebox-compositor-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    static int count = 0;
    // The process id separates test programs that run at once, and the count separates compositors
    // within one program.
    socket_ = "glidebox-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    wl_display* d = state_->Display = wl_display_create();
    const std::string path = dir_ + "/" + socket_;
    // wl_display_add_socket takes its folder from XDG_RUNTIME_DIR unless the name is a path.
    if (wl_display_add_socket(d, path.c_str()) != 0) throw std::runtime_error("no socket " + path);
    wl_display_init_shm(d);
    TState* s = state_.get();
    Bind(d, &wl_compositor_interface, 4, &compositorImpl, s);
    Bind(d, &xdg_wm_base_interface, 2, &wmBaseImpl, s);
    Bind(d, &wp_viewporter_interface, 1, &viewporterImpl, s);
    // Without a preferred scale the global is not announced at all, so the client sees a
    // compositor that lacks the protocol.
    if (options.PreferredScale)
        Bind(d, &wp_fractional_scale_manager_v1_interface, 1, &fractionalManagerImpl, s);
    Bind(d, &wl_seat_interface, 5, &seatImpl, s,
         [](wl_resource* r, TState&) { wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_POINTER); });
    Bind(d, &wl_output_interface, 2, &outputImpl, s, [](wl_resource* r, TState& st) {
        wl_output_send_geometry(r, 0, 0, 300, 200, 0, "test", "test", 0);
        wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1024, 768, 60000);
        wl_output_send_scale(r, st.Options.OutputScale);
        // Closes the group of output events, so the client applies geometry, mode and scale
        // together.
        wl_output_send_done(r);
    });
    // The first configure answers the toplevel's first commit.
    thread_ = std::thread([this] { Loop(); });
}

void TTestCompositor::Loop() {
    wl_event_loop* loop = wl_display_get_event_loop(state_->Display);
    pollfd p{wl_event_loop_get_fd(loop), POLLIN, 0};
    bool configured = false;
    for (;;) {
        // Waits without the lock, so the test's calls can get in. The 5 ms limit also makes the
        // loop notice stop_ when the client is silent.
        poll(&p, 1, 5);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        // The timeout is 0 because the lock is held: waiting here would block every call from the
        // test.
        wl_event_loop_dispatch(loop, 0);
        TState& s = *state_;
        // Sent once in the compositor's life, in the first round that finds a toplevel.
        if (!configured && s.Toplevel) {
            SendConfigure(s, 0, 0, false);
            configured = true;
        }
        // Events are only queued by the handlers and by SendConfigure; this writes them to the
        // sockets.
        wl_display_flush_clients(s.Display);
    }
}

TTestCompositor::~TTestCompositor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Joined outside the block above, since Loop needs the mutex to see stop_. The display may be
    // destroyed only after the thread that uses it has ended.
    thread_.join();
    // Clients go before the display, as libwayland requires. state_ is still alive here, which the
    // resources' destroy handlers depend on.
    wl_display_destroy_clients(state_->Display);
    wl_display_destroy(state_->Display);
    std::system(("rm -rf '" + dir_ + "'").c_str());
}

// Cuts the frame off a commit's pixels. With a border of 4 and a caption of 30, client pixel (0,
// 0) is read from (4, 34) of the buffer. The scale must be the one the client drew at, or the cut
// falls in the wrong place. A buffer no larger than the frame gives no pixels.
TShot ClientOf(const TCommit& c, int scale) {
    const vcl::platform::wayland::TFrame f = vcl::platform::wayland::TFrame::At(scale, true);
    TShot s;
    s.Width = c.Width - f.Width();
    s.Height = c.Height - f.Height();
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x)
            s.Pixels.push_back(c.At(x + f.Border, y + f.Border + f.Caption));
    return s;
}

std::vector<std::string> TTestCompositor::Environment() const {
    std::vector<std::string> env = EnvironmentWith("");
    env.push_back("XDG_RUNTIME_DIR=" + dir_);
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    return env;
}

std::vector<TCommit> TTestCompositor::Commits() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is complete before the lock is released, so the caller can examine it while the
    // client goes on committing.
    return state_->Commits;
}

std::vector<TRequest> TTestCompositor::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Requests;
}

std::string TTestCompositor::Title() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Title;
}

std::string TTestCompositor::AppId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->AppId;
}

bool TTestCompositor::HasToplevel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Toplevel != nullptr;
}

std::uint32_t TTestCompositor::Configure(int width, int height, bool maximized) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t serial = SendConfigure(*state_, width, height, maximized);
    // Flushed here so that the event leaves at once and does not wait for Loop's next round.
    wl_display_flush_clients(state_->Display);
    // A test can wait for Acked() to reach this serial, or look for it in TCommit::Acked.
    return serial;
}

void TTestCompositor::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    xdg_toplevel_send_close(state_->Toplevel);
    wl_display_flush_clients(state_->Display);
}

void TTestCompositor::SetPreferredScale(int scale) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Needs the object the client creates through the fractional scale global, which exists only
    // when the options gave a preferred scale.
    wp_fractional_scale_v1_send_preferred_scale(state_->Fractional, std::uint32_t(scale));
    wl_display_flush_clients(state_->Display);
}

void TTestCompositor::PointerAt(double x, double y) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    // A pointer must enter a surface before it can move on it. The enter event carries the
    // position itself, so the first call sends no motion.
    if (!s.PointerInside) {
        wl_pointer_send_enter(s.Pointer, wl_display_next_serial(s.Display), s.Surface,
                              wl_fixed_from_double(x), wl_fixed_from_double(y));
        s.PointerInside = true;
    } else {
        wl_pointer_send_motion(s.Pointer, 0, wl_fixed_from_double(x), wl_fixed_from_double(y));
    }
    // From version 5 on, a client may collect pointer events until a frame event closes the group,
    // so each of these methods ends its group with one.
    wl_pointer_send_frame(s.Pointer);
    wl_display_flush_clients(s.Display);
}

// Sends no position: the button acts where the last PointerAt put the pointer. Codes are those of
// Linux input events, such as BTN_LEFT.
void TTestCompositor::Button(std::uint32_t code, bool pressed, std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    wl_pointer_send_button(
        s.Pointer, wl_display_next_serial(s.Display), timeMs, code,
        pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    wl_pointer_send_frame(s.Pointer);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::Axis(std::uint32_t axis, double value, std::int32_t discrete,
                           std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    // The notch count belongs to the axis event that follows in the same group. With 0 it is left
    // out, as in smooth scrolling.
    if (discrete) wl_pointer_send_axis_discrete(s.Pointer, axis, discrete);
    wl_pointer_send_axis(s.Pointer, timeMs, axis, wl_fixed_from_double(value));
    wl_pointer_send_frame(s.Pointer);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    // Without a preceding enter there is nothing to leave, so a repeated call does nothing.
    if (!s.PointerInside) return;
    wl_pointer_send_leave(s.Pointer, wl_display_next_serial(s.Display), s.Surface);
    wl_pointer_send_frame(s.Pointer);
    s.PointerInside = false;
    wl_display_flush_clients(s.Display);
}

std::uint32_t TTestCompositor::Acked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Acked;
}

void TTestCompositor::ProtocolError(std::uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A protocol error is fatal to the client's connection, so no further events can be tested on
    // it afterwards.
    wl_resource_post_error(state_->XdgSurface, code, "a fault the tests inject");
    wl_display_flush_clients(state_->Display);
}

}  // namespace e2e
