/*
 * Runs a small Wayland server inside the test process, for a client the tests start with
 * Environment(). The constructor opens a socket in a temporary folder, creates the globals and
 * starts a thread running Loop, which dispatches the client's requests. The request tables below
 * note what arrives in one TState: commits with their pixels, acks, cursors, window requests and
 * breaches of protocol. Test threads call the public methods, which send events or return copies
 * of those notes. Both sides share the state under mutex_; request handlers run with it already
 * held and so must not lock it.
 */
#include "TestCompositor.h"
#include "vcl/platform/wayland/WaylandEvents.h"
// Xlib's macros come after the layer's headers.
#include "X11Harness.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "fractional-scale-v1-server-protocol.h"
#include "tablet-unstable-v2-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace e2e {

namespace {

// A half-open box: Right and Bottom lie just outside it, so a box from 2 to 5 covers 2, 3 and 4.
struct TBox {
    std::int64_t Left, Top, Right, Bottom;
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

// The double-buffered state of one wl_surface: pending until its commit.
struct TSurface {
    TTestCompositor::TState* State = nullptr;
    wl_resource* Resource = nullptr;
    // Tells a commit without an attach, which keeps the current buffer, from one after attaching
    // null, which removes it.
    bool Attached = false;
    wl_resource *Pending = nullptr, *Buffer = nullptr;
    int PendingScale = 1, Scale = 1;
    // A width or height of zero or less means that no viewport destination is in force.
    int PendingViewWidth = 0, PendingViewHeight = 0, ViewWidth = 0, ViewHeight = 0;
    std::vector<TBox> Damage, BufferDamage;  // pending, in surface and in buffer coordinates
    std::vector<wl_resource*> Frames;        // callbacks of the pending state
};

// A buffer the compositor knows of, watched so that it is forgotten when the client destroys it.
struct TWatched {
    // The listener is embedded so that its callback can find the rest of the record from the
    // listener's address. The record is heap-allocated and deletes itself when the buffer goes.
    wl_listener Listener;
    TTestCompositor::TState* State;
    wl_resource* Resource;
};

struct TOutput {
    int Scale = 1;
    wl_global* Global = nullptr;
    // One entry per bind, as a client may bind the same output more than once.
    std::vector<wl_resource*> Resources;
};

}  // namespace

// What the request handlers and the public methods share, guarded by mutex_ once the thread runs.
// It follows one window: a second pointer, toplevel or the like takes the place of the first in
// its field.
struct TTestCompositor::TState {
    TCompositorOptions Options;
    wl_display* Display = nullptr;
    TSurface* Surface = nullptr;  // the toplevel's
    std::vector<TSurface*> Surfaces;
    wl_resource* XdgSurface = nullptr;
    wl_resource* Toplevel = nullptr;
    wl_resource* Fractional = nullptr;
    wl_resource* Decoration = nullptr;
    wl_resource* WmBase = nullptr;
    wl_resource *Pointer = nullptr, *Keyboard = nullptr, *Touch = nullptr;
    wl_resource *Tablet = nullptr, *Pen = nullptr;
    bool PenInRange = false;
    wl_global* SeatGlobal = nullptr;
    // Totals of objects requested so far; releasing one does not lower them, so a test can see
    // that a client asked again.
    int PointersBound = 0, KeyboardsBound = 0, TouchesBound = 0;
    std::uint32_t DecorationAsked = 0;
    std::vector<TOutput> Outputs;
    std::vector<wl_resource*> Held;      // buffers not released yet, in commit order
    std::vector<wl_resource*> Answered;  // frame callbacks to answer (or withheld)
    // Holds one record per live buffer, so attaching a buffer repeatedly does not add further
    // listeners.
    std::map<wl_resource*, TWatched*> Watched;
    struct TSent {
        int Width, Height;
        bool Maximized;
    };
    // Keeps what went out under each serial, so that an ack can be checked and matched with the
    // size it answers.
    std::map<std::uint32_t, TSent> Configures;
    TSent Last{0, 0, false};
    bool Configured = false;
    // Serial is the counter of configures alone and is raised before use. The first configure is
    // therefore 1, and an Acked of 0 means that none has been acknowledged. Input events and pings
    // draw on the display's own counter instead.
    std::uint32_t Acked = 0, Serial = 0, Pong = 0;
    bool AckUnanswered = false;  // an ack_configure no commit has followed yet
    bool PointerInside = false;
    // Counts commits, not pixels, and goes on counting when older commits are dropped from
    // Commits.
    int UndamagedCommits = 0;
    std::vector<std::string> Violations;
    TSurface* CursorSurface = nullptr;
    int HotspotX = 0, HotspotY = 0;
    std::vector<TCommit> Commits;
    std::vector<TAckedCommit> AckedCommits;
    std::vector<TCursor> Cursors;
    // The pen's cursor (zwp_tablet_tool_v2.set_cursor), as the pointer's; the serial of its
    // newest proximity_in, which set_cursor must name.
    TSurface* PenCursorSurface = nullptr;
    int PenHotspotX = 0, PenHotspotY = 0;
    std::uint32_t PenSerial = 0;
    std::vector<TCursor> PenCursors;
    std::vector<TRequest> Requests;
    std::string Title, AppId;
    // libwayland is given raw pointers to these objects, so they must live as long as the display.
    std::vector<std::shared_ptr<void>> Globals;  // what the globals' binds are given
};

namespace {

using TState = TTestCompositor::TState;

// Holds for resources whose user data is the TState. Surfaces and viewports carry a TSurface
// instead and must go through SurfaceOf.
TState& StateOf(wl_resource* r) { return *static_cast<TState*>(wl_resource_get_user_data(r)); }
TSurface& SurfaceOf(wl_resource* r) {
    return *static_cast<TSurface*>(wl_resource_get_user_data(r));
}
// Serves destroy and release requests alike; wl_resource_destroy then runs the destructor the
// resource was given, which is where the state is tidied.
void Destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }

// The destructor of a resource the state keeps: forgotten with it (as when the client dies).
template <wl_resource* TTestCompositor::TState::*Kept>
void Forgotten(wl_resource* r) {
    // The comparison matters when a newer object has taken the field: if the client gets pointer B
    // and then releases pointer A, B must stay in use.
    if (StateOf(r).*Kept == r) StateOf(r).*Kept = nullptr;
}

// --- Buffers ---------------------------------------------------------------------------------

void Forget(TState& s, wl_resource* buffer) {
    // Clears each place that may still name the buffer, on all surfaces and not only the
    // toplevel's, so that no later commit or release touches a destroyed resource.
    std::erase(s.Held, buffer);
    for (TSurface* surface : s.Surfaces) {
        if (surface->Pending == buffer) surface->Pending = nullptr;
        if (surface->Buffer == buffer) surface->Buffer = nullptr;
    }
}

// Accepts null, which is how a client detaches a buffer, and does nothing for a buffer already
// watched.
void Watch(TState& s, wl_resource* buffer) {
    if (!buffer || s.Watched.count(buffer)) return;
    auto* w = new TWatched{{}, &s, buffer};
    w->Listener.notify = [](wl_listener* l, void*) {
        // The variable is uninitialised on purpose: wl_container_of uses it for its type, then
        // steps back from the listener to the record around it.
        TWatched* watched = wl_container_of(l, watched, Listener);
        watched->State->Watched.erase(watched->Resource);
        Forget(*watched->State, watched->Resource);
        delete watched;
    };
    wl_resource_add_destroy_listener(buffer, &w->Listener);
    s.Watched[buffer] = w;
}

// Takes the buffer off Held, so callers walking that list must loop over a copy.
void Release(TState& s, wl_resource* buffer) {
    wl_buffer_send_release(buffer);
    std::erase(s.Held, buffer);
}

// A new buffer of the toplevel has been committed: the ones before it go as the mode says.
void HoldOrRelease(TState& s, wl_resource* buffer) {
    switch (s.Options.Release) {
        case TRelease::WhenReplaced:
            for (wl_resource* b : std::vector<wl_resource*>(s.Held))
                if (b != buffer) Release(s, b);
            // After the loop, Held is empty or contains just `buffer`. With A held, a commit of B
            // releases A and leaves B; committing B again leaves B in place without a second
            // entry.
            if (s.Held.empty()) s.Held.push_back(buffer);
            break;
        // The client may redraw into the buffer from here on, which is why Commit copies the
        // pixels before it gets here.
        case TRelease::AtOnce: Release(s, buffer); break;
        case TRelease::Held:
            // A buffer committed twice is listed once, so ReleaseHeld sends it one release.
            if (std::find(s.Held.begin(), s.Held.end(), buffer) == s.Held.end())
                s.Held.push_back(buffer);
            break;
    }
}

// --- wl_surface ------------------------------------------------------------------------------

// The damage of a commit in buffer pixels: the buffer's own, and the surface's scaled by the
// viewport or the buffer scale, rounded outwards.
std::vector<TBox> BufferDamage(const TSurface& s, int width, int height) {
    std::vector<TBox> all = s.BufferDamage;
    for (const TBox& d : s.Damage) {
        // The destination size maps to the whole buffer. With a buffer 150 wide shown at 100,
        // damage from 1 to 3 is exactly 1.5 to 4.5: the left edge gives 150 / 100 = 1 and the
        // right edge (450 + 99) / 100 = 5. Rounding inwards would report pixels as undamaged that
        // the client did cover.
        if (s.ViewWidth > 0 && s.ViewHeight > 0) {
            auto down = [](std::int64_t v, std::int64_t n, std::int64_t m) { return v * n / m; };
            auto up = [](std::int64_t v, std::int64_t n, std::int64_t m) {
                return (v * n + m - 1) / m;
            };
            all.push_back({down(d.Left, width, s.ViewWidth), down(d.Top, height, s.ViewHeight),
                           up(d.Right, width, s.ViewWidth), up(d.Bottom, height, s.ViewHeight)});
        } else {
            // Without a viewport the factor is whole, so no rounding is needed: at scale 2, damage
            // from 1 to 3 becomes 2 to 6.
            all.push_back(
                {d.Left * s.Scale, d.Top * s.Scale, d.Right * s.Scale, d.Bottom * s.Scale});
        }
    }
    return all;
}

// Counts the pixels that changed from `before` to `c` and lie outside `damage`.
void CheckDamage(TCommit& c, const TCommit& before, const std::vector<TBox>& damage) {
    // After a resize the pixels have no counterparts to compare with, so such a commit counts as
    // having no undamaged changes.
    if (before.Width != c.Width || before.Height != c.Height) return;
    for (int y = 0; y < c.Height; ++y) {
        const std::uint32_t* now = &c.Pixels[std::size_t(y) * c.Width];
        const std::uint32_t* was = &before.Pixels[std::size_t(y) * c.Width];
        // Skips unchanged rows cheaply; the search through the damage boxes is then done only for
        // pixels that differ.
        if (std::memcmp(now, was, std::size_t(c.Width) * 4) == 0) continue;
        for (int x = 0; x < c.Width; ++x) {
            if (now[x] == was[x]) continue;
            if (std::any_of(damage.begin(), damage.end(),
                            [&](const TBox& d) { return d.Contains(x, y); }))
                continue;
            // The old value of the counter is tested, so MissX and MissY keep the first offending
            // pixel while the count runs on.
            if (c.Undamaged++ == 0) c.MissX = x, c.MissY = y;
        }
    }
}

// A cursor as its surface now shows it.
TCursor CursorOn(const TSurface* surface, int hotspotX, int hotspotY) {
    TCursor cursor;
    cursor.HotspotX = hotspotX;
    cursor.HotspotY = hotspotY;
    // Without a surface, which is how a client hides the cursor, just the hotspot is filled in.
    // The same goes for the size and tip when the surface has no shared-memory buffer.
    if (surface) {
        cursor.Scale = surface->Scale;
        if (wl_shm_buffer* shm = surface->Buffer ? wl_shm_buffer_get(surface->Buffer) : nullptr) {
            cursor.Width = wl_shm_buffer_get_width(shm);
            cursor.Height = wl_shm_buffer_get_height(shm);
            const int stride = wl_shm_buffer_get_stride(shm);
            wl_shm_buffer_begin_access(shm);
            const auto* data = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(shm));
            // Looks for the topmost row with a pixel at least half opaque, and in it the leftmost
            // such pixel. The break leaves the inner loop alone; the outer one stops because TipY
            // is no longer negative. A fully transparent image leaves the tip as it was.
            for (int y = 0; y < cursor.Height && cursor.TipY < 0; ++y)
                for (int x = 0; x < cursor.Width; ++x) {
                    std::uint32_t p;
                    std::memcpy(&p, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
                    if ((p >> 24) >= 0x80) {
                        cursor.TipX = x;
                        cursor.TipY = y;
                        break;
                    }
                }
            wl_shm_buffer_end_access(shm);
        }
    }
    return cursor;
}

// Runs both when the client sets the cursor and when it commits to the cursor's surface, since
// either can change what is shown. One change of cursor may therefore leave two entries.
void RecordCursor(TState& s) {
    s.Cursors.push_back(CursorOn(s.CursorSurface, s.HotspotX, s.HotspotY));
}

// Moves the pending state of a surface into force, then checks and records it if the surface is
// the toplevel's. Cursor surfaces pass through the first half too, so their buffers, scale and
// frame callbacks are handled alike.
void Commit(wl_client*, wl_resource* resource) {
    TSurface& surface = SurfaceOf(resource);
    TState& s = *surface.State;
    // Has to be worked out before Pending is cleared below. It is true only when this commit
    // brings a buffer, not when it detaches one.
    const bool attached = surface.Attached && surface.Pending;
    if (surface.Attached) {
        surface.Buffer = surface.Pending;
        surface.Pending = nullptr;
        surface.Attached = false;
    }
    // Scale and viewport must be in force before BufferDamage converts this commit's damage with
    // them.
    surface.Scale = surface.PendingScale;
    surface.ViewWidth = surface.PendingViewWidth;
    surface.ViewHeight = surface.PendingViewHeight;
    // The callbacks become due with this commit; AnswerFrames sends them on Loop's next pass, or
    // keeps them while answering is switched off.
    for (wl_resource* cb : surface.Frames) s.Answered.push_back(cb);
    surface.Frames.clear();
    std::vector<TBox> damage;
    wl_shm_buffer* shm = surface.Buffer ? wl_shm_buffer_get(surface.Buffer) : nullptr;
    if (shm)
        damage = BufferDamage(surface, wl_shm_buffer_get_width(shm), wl_shm_buffer_get_height(shm));
    // Cleared for any surface, before the early return below, as damage belongs to a single
    // commit.
    surface.Damage.clear();
    surface.BufferDamage.clear();
    // Comes after the buffer and the scale have been applied, so the record shows the cursor as it
    // now looks.
    if (&surface == s.CursorSurface) RecordCursor(s);
    if (&surface == s.PenCursorSurface)
        s.PenCursors.push_back(CursorOn(&surface, s.PenHotspotX, s.PenHotspotY));
    if (&surface != s.Surface) return;

    // xdg-shell wants the first configure acknowledged before any buffer is shown, and 0 means
    // that no ack has come.
    if (attached && s.Acked == 0)
        s.Violations.push_back("a buffer before the first configure's ack");
    // Without a viewport the surface's size is the buffer's divided by the scale, which must come
    // out whole: 101 x 50 at scale 2 is reported, 100 x 50 is not. Scale 1 divides everything and
    // is left out.
    if (attached && shm && surface.ViewWidth <= 0 && surface.Scale > 1 &&
        (wl_shm_buffer_get_width(shm) % surface.Scale ||
         wl_shm_buffer_get_height(shm) % surface.Scale))
        s.Violations.push_back("a buffer of " + std::to_string(wl_shm_buffer_get_width(shm)) +
                               " x " + std::to_string(wl_shm_buffer_get_height(shm)) +
                               " at scale " + std::to_string(surface.Scale));
    if (attached && shm) {
        TCommit c;
        c.Width = wl_shm_buffer_get_width(shm);
        c.Height = wl_shm_buffer_get_height(shm);
        c.ViewWidth = surface.ViewWidth;
        c.ViewHeight = surface.ViewHeight;
        c.BufferScale = surface.Scale;
        c.Acked = s.Acked;
        const int stride = wl_shm_buffer_get_stride(shm);
        // The pixels lie in memory the client may shrink at any time. Between these two calls
        // libwayland catches the resulting bus error, so all reading has to happen inside them.
        wl_shm_buffer_begin_access(shm);
        const auto* data = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(shm));
        c.Pixels.resize(std::size_t(c.Width) * c.Height);
        // Copies row by row because the buffer's stride may exceed its width; the copy is packed,
        // with Width pixels to a row.
        for (int y = 0; y < c.Height; ++y)
            std::memcpy(&c.Pixels[std::size_t(y) * c.Width], data + std::size_t(y) * stride,
                        std::size_t(c.Width) * 4);
        wl_shm_buffer_end_access(shm);
        // Compares with the newest commit on record, so it must run before this one is added.
        if (!s.Commits.empty()) CheckDamage(c, s.Commits.back(), damage);
        if (c.Undamaged) ++s.UndamagedCommits;
        s.Commits.push_back(std::move(c));
        // A limit of 0 keeps everything. With a limit of 3, the fourth commit drops the oldest.
        // Any limit above 0 leaves the newest in place, which the next CheckDamage needs.
        if (s.Options.KeptCommits && s.Commits.size() > s.Options.KeptCommits)
            s.Commits.erase(s.Commits.begin(),
                            s.Commits.end() - std::ptrdiff_t(s.Options.KeptCommits));
        HoldOrRelease(s, surface.Buffer);
    }
    // The first commit after an ack is taken as the client's answer to that configure, even when
    // it brings no buffer; later commits add nothing until the next ack.
    if (s.AckUnanswered) {
        s.AckUnanswered = false;
        TAckedCommit a;
        a.Serial = s.Acked;
        // A serial that was not sent has no entry, and the configured size then keeps its
        // defaults.
        if (auto it = s.Configures.find(s.Acked); it != s.Configures.end()) {
            a.ConfiguredWidth = it->second.Width;
            a.ConfiguredHeight = it->second.Height;
            a.Maximized = it->second.Maximized;
        }
        a.WithBuffer = attached;
        // The size is in surface units: the viewport's destination if set, otherwise the buffer's
        // size over its scale, so 300 pixels at scale 2 give 150. With neither a viewport nor a
        // buffer it is left unset.
        if (surface.ViewWidth > 0) {
            a.Width = surface.ViewWidth;
            a.Height = surface.ViewHeight;
        } else if (shm) {
            // set_buffer_scale stores whatever the client sends, so the division is kept from
            // meeting zero.
            a.Width = wl_shm_buffer_get_width(shm) / std::max(1, surface.Scale);
            a.Height = wl_shm_buffer_get_height(shm) / std::max(1, surface.Scale);
        }
        s.AckedCommits.push_back(a);
    }
}

void AnswerFrames(TState& s) {
    // While answering is off the callbacks pile up in Answered, and the client waits as it would
    // with a hidden window. SetFrameCallbacks(true) answers the whole backlog.
    if (!s.Options.FrameCallbacks) return;
    // A copy, because destroying a callback runs its destructor, which erases it from Answered
    // during the loop.
    for (wl_resource* cb : std::vector<wl_resource*>(s.Answered)) {
        wl_callback_send_done(cb, 0);
        wl_resource_destroy(cb);  // which takes it off the list
    }
}

std::vector<TBox>& Damaged(std::vector<TBox>& list, std::int32_t x, std::int32_t y, std::int32_t w,
                           std::int32_t h) {
    // Clients may pass the largest 32-bit size to mean the whole surface. Adding in 64 bits keeps
    // that from wrapping: x = 10 with w = 2147483647 gives a right edge of 2147483657.
    list.push_back({x, y, std::int64_t(x) + w, std::int64_t(y) + h});
    return list;
}

// The setters here touch just the pending half of TSurface; Commit brings it into force. Requests
// with an empty body are accepted and have no effect on what is recorded.
const struct wl_surface_interface surfaceImpl = {
    .destroy = Destroy,
    .attach =
        [](wl_client*, wl_resource* r, wl_resource* buffer, std::int32_t, std::int32_t) {
            TSurface& surface = SurfaceOf(r);
            // The watch ensures that Pending is cleared if the client destroys the buffer between
            // this attach and its commit.
            Watch(*surface.State, buffer);
            surface.Pending = buffer;
            surface.Attached = true;
        },
    .damage = [](wl_client*, wl_resource* r, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h) { Damaged(SurfaceOf(r).Damage, x, y, w, h); },
    .frame =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            wl_resource* cb = wl_resource_create(client, &wl_callback_interface, 1, id);
            TSurface& surface = SurfaceOf(r);
            // A callback waits in Frames until the commit and in Answered after it. It may be
            // destroyed in either stage, for instance when the client goes away, so the destructor
            // searches both.
            wl_resource_set_implementation(cb, nullptr, surface.State, [](wl_resource* res) {
                TState& st = StateOf(res);
                std::erase(st.Answered, res);
                for (TSurface* s : st.Surfaces) std::erase(s->Frames, res);
            });
            surface.Frames.push_back(cb);
        },
    .set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {},
    .set_input_region = [](wl_client*, wl_resource*, wl_resource*) {},
    .commit = Commit,
    .set_buffer_transform = [](wl_client*, wl_resource*, std::int32_t) {},
    .set_buffer_scale = [](wl_client*, wl_resource* r,
                           std::int32_t scale) { SurfaceOf(r).PendingScale = scale; },
    .damage_buffer = [](wl_client*, wl_resource* r, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h) { Damaged(SurfaceOf(r).BufferDamage, x, y, w, h); },
    .offset = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
};

// Regions have no bearing on what the tests record, so the objects exist but their contents are
// dropped.
const struct wl_region_interface regionImpl = {
    .destroy = Destroy,
    .add = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .subtract = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) {},
};

const struct wl_compositor_interface compositorImpl = {
    .create_surface =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            TState& s = StateOf(r);
            // Created at version 4, like the global, which leaves out the later offset request
            // although the table has an entry for it.
            wl_resource* res = wl_resource_create(client, &wl_surface_interface, 4, id);
            auto* surface = new TSurface;
            surface->State = &s;
            surface->Resource = res;
            s.Surfaces.push_back(surface);
            // The TSurface belongs to its resource and is deleted here. The list and the three
            // role pointers are cleared first, since other handlers reach surfaces through them.
            wl_resource_set_implementation(res, &surfaceImpl, surface, [](wl_resource* gone) {
                TSurface* of = &SurfaceOf(gone);
                TState& st = *of->State;
                std::erase(st.Surfaces, of);
                if (st.Surface == of) st.Surface = nullptr;
                if (st.CursorSurface == of) st.CursorSurface = nullptr;
                if (st.PenCursorSurface == of) st.PenCursorSurface = nullptr;
                delete of;
            });
        },
    .create_region =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            wl_resource* g = wl_resource_create(client, &wl_region_interface, 1, id);
            wl_resource_set_implementation(g, &regionImpl, &StateOf(r), nullptr);
        },
};

// --- wl_shm that refuses every format ----------------------------------------------------------

const struct wl_shm_pool_interface refusingPoolImpl = {
    .create_buffer =
        [](wl_client*, wl_resource* pool, std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
           std::int32_t, std::uint32_t format) {
            // A posted error is fatal to the client's connection, so the buffer's id is left
            // without an object behind it.
            wl_resource_post_error(pool, WL_SHM_ERROR_INVALID_FORMAT, "invalid format 0x%x",
                                   format);
        },
    .destroy = Destroy,
    .resize = [](wl_client*, wl_resource*, std::int32_t) {},
};

const struct wl_shm_interface refusingShmImpl = {
    .create_pool =
        [](wl_client* client, wl_resource* r, std::uint32_t id, std::int32_t fd, std::int32_t) {
            // A received descriptor belongs to the server. The pool is not going to be mapped, so
            // it is closed at once.
            close(fd);
            wl_resource* pool = wl_resource_create(client, &wl_shm_pool_interface, 1, id);
            wl_resource_set_implementation(pool, &refusingPoolImpl, &StateOf(r), nullptr);
        },
};

// --- xdg-shell -------------------------------------------------------------------------------

void Record(wl_resource* r, const char* name, std::uint32_t edges = 0, int x = 0, int y = 0) {
    // Edges and position stay 0 for requests that carry none, such as "move".
    StateOf(r).Requests.push_back({name, edges, x, y});
}

// Window requests are noted and not acted on: after set_maximized no configure follows by itself,
// and a test that wants one calls Configure with `maximized` set.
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

std::uint32_t SendConfigure(TState& s, int width, int height, bool maximized) {
    // With no window to configure nothing is sent, and the result is the serial of the last
    // configure, or 0 if there was none.
    if (!s.Toplevel || !s.XdgSurface) return s.Serial;
    wl_array states;
    wl_array_init(&states);
    if (maximized)
        *static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t))) =
            XDG_TOPLEVEL_STATE_MAXIMIZED;
    // The toplevel's event carries size and states; the xdg_surface's event after it closes the
    // group and gives the serial to acknowledge. A client applies the new state on the second, so
    // the order matters.
    xdg_toplevel_send_configure(s.Toplevel, width, height, &states);
    wl_array_release(&states);
    const std::uint32_t serial = ++s.Serial;
    xdg_surface_send_configure(s.XdgSurface, serial);
    // Last is kept for AnswerDecoration, which repeats the newest size and state.
    s.Configures[serial] = s.Last = {width, height, maximized};
    s.Configured = true;
    return serial;
}

// Popups have no handler, so the client under test must not ask for one. The window geometry is
// accepted and dropped.
const struct xdg_surface_interface xdgSurfaceImpl = {
    .destroy = Destroy,
    .get_toplevel =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            TState& s = StateOf(r);
            s.Toplevel = wl_resource_create(client, &xdg_toplevel_interface, 2, id);
            wl_resource_set_implementation(s.Toplevel, &toplevelImpl, &s,
                                           Forgotten<&TState::Toplevel>);
        },
    .get_popup = nullptr,
    .set_window_geometry = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t) {},
    .ack_configure =
        [](wl_client*, wl_resource* r, std::uint32_t serial) {
            TState& s = StateOf(r);
            // Acknowledging the current serial again is accepted; an unknown or an older one is
            // noted. Either way the serial becomes the current one, and the next commit of the
            // toplevel is recorded against it.
            if (!s.Configures.count(serial) || serial < s.Acked)
                s.Violations.push_back("an ack of serial " + std::to_string(serial) +
                                       (s.Configures.count(serial)
                                            ? ", older than " + std::to_string(s.Acked)
                                            : ", never sent"));
            s.Acked = serial;
            s.AckUnanswered = true;
        },
};

const struct xdg_wm_base_interface wmBaseImpl = {
    .destroy = Destroy,
    .create_positioner = nullptr,
    .get_xdg_surface =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource* surface) {
            TState& s = StateOf(r);
            // From here on this is the surface whose commits are checked and recorded and which
            // receives the input events.
            s.Surface = &SurfaceOf(surface);
            s.XdgSurface = wl_resource_create(client, &xdg_surface_interface, 2, id);
            wl_resource_set_implementation(s.XdgSurface, &xdgSurfaceImpl, &s,
                                           Forgotten<&TState::XdgSurface>);
            // Reaches a client that created its fractional-scale object before the xdg_surface.
            // Creating that object later sends nothing by itself. The value is in 120ths, so 180
            // means 1.5.
            if (s.Fractional && s.Options.PreferredScale)
                wp_fractional_scale_v1_send_preferred_scale(
                    s.Fractional, std::uint32_t(s.Options.PreferredScale));
        },
    .pong = [](wl_client*, wl_resource* r, std::uint32_t serial) { StateOf(r).Pong = serial; },
};

// --- xdg-decoration --------------------------------------------------------------------------

// Answers a request of the decoration with the compositor's mode; once the toplevel has been
// configured, a configure of the same size follows, as a change of mode calls for one.
void AnswerDecoration(wl_resource* r) {
    TState& s = StateOf(r);
    // The reply depends on the options and not on the mode asked for, so a client can be refused
    // the decoration it wants.
    zxdg_toplevel_decoration_v1_send_configure(r,
                                               s.Options.Decoration == TDecoration::ServerSide
                                                   ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE
                                                   : ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    if (s.Configured) SendConfigure(s, s.Last.Width, s.Last.Height, s.Last.Maximized);
}

const struct zxdg_toplevel_decoration_v1_interface decorationImpl = {
    .destroy = Destroy,
    .set_mode =
        [](wl_client*, wl_resource* r, std::uint32_t mode) {
            // Kept so that DecorationAsked() can tell what the client wanted, whatever the reply;
            // unset_mode leaves it as it was.
            StateOf(r).DecorationAsked = mode;
            AnswerDecoration(r);
        },
    .unset_mode = [](wl_client*, wl_resource* r) { AnswerDecoration(r); },
};

const struct zxdg_decoration_manager_v1_interface decorationManagerImpl = {
    .destroy = Destroy,
    .get_toplevel_decoration =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource*) {
            TState& s = StateOf(r);
            s.Decoration =
                wl_resource_create(client, &zxdg_toplevel_decoration_v1_interface, 1, id);
            wl_resource_set_implementation(s.Decoration, &decorationImpl, &s,
                                           Forgotten<&TState::Decoration>);
        },
};

// --- Scale -----------------------------------------------------------------------------------

const struct wp_viewport_interface viewportImpl = {
    .destroy = Destroy,
    .set_source = [](wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {},
    .set_destination =
        [](wl_client*, wl_resource* r, std::int32_t w, std::int32_t h) {
            // Waits for the surface's next commit, like its other pending state. The user data
            // here is the TSurface.
            SurfaceOf(r).PendingViewWidth = w;
            SurfaceOf(r).PendingViewHeight = h;
        },
};

const struct wp_viewporter_interface viewporterImpl = {
    .destroy = Destroy,
    .get_viewport =
        [](wl_client* client, wl_resource*, std::uint32_t id, wl_resource* surface) {
            wl_resource* v = wl_resource_create(client, &wp_viewport_interface, 1, id);
            wl_resource_set_implementation(v, &viewportImpl, &SurfaceOf(surface), nullptr);
        },
};

const struct wp_fractional_scale_v1_interface fractionalImpl = {.destroy = Destroy};

const struct wp_fractional_scale_manager_v1_interface fractionalManagerImpl = {
    .destroy = Destroy,
    .get_fractional_scale =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource*) {
            TState& s = StateOf(r);
            s.Fractional = wl_resource_create(client, &wp_fractional_scale_v1_interface, 1, id);
            wl_resource_set_implementation(s.Fractional, &fractionalImpl, &s,
                                           Forgotten<&TState::Fractional>);
        },
};

// --- Seat and output -------------------------------------------------------------------------

const struct wl_pointer_interface pointerImpl = {
    .set_cursor =
        [](wl_client*, wl_resource* r, std::uint32_t, wl_resource* surface, std::int32_t x,
           std::int32_t y) {
            TState& s = StateOf(r);
            // A null surface hides the cursor and is recorded too. The entry shows the surface as
            // last committed; a buffer committed afterwards adds another entry through Commit.
            s.CursorSurface = surface ? &SurfaceOf(surface) : nullptr;
            s.HotspotX = x;
            s.HotspotY = y;
            RecordCursor(s);
        },
    .release = Destroy,
};

const struct wl_keyboard_interface keyboardImpl = {.release = Destroy};
const struct wl_touch_interface touchImpl = {.release = Destroy};

// A keymap of the keyboard's own: self-contained (the client may compile it without include
// paths), naming the three modifiers the program reads.
const char* const smallKeymap = R"(xkb_keymap {
xkb_keycodes "glidebox" { minimum = 8; maximum = 255; <LFSH> = 50; <LCTL> = 37; <LALT> = 64; };
xkb_types "glidebox" { virtual_modifiers Alt;
  type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; }; };
xkb_compatibility "glidebox" { interpret Any + AnyOf(all) {
  action = SetMods(modifiers = modMapMods, clearLocks); }; };
xkb_symbols "glidebox" { key <LFSH> { [ Shift_L ] }; key <LCTL> { [ Control_L ] };
  key <LALT> { [ Alt_L ] }; modifier_map Shift { <LFSH> }; modifier_map Control { <LCTL> };
  modifier_map Mod1 { <LALT> }; };
};
)";

void SendKeymap(TState& s, wl_resource* keyboard) {
    const TCompositorOptions& o = s.Options;
    std::string text = o.Keymap.empty() ? smallKeymap : o.Keymap;
    // The options can make the keymap file longer or shorter than its text. For a text of 10
    // bytes, 0 gives 11 with a closing NUL, 16 pads with six spaces and no NUL, and 4 cuts it off.
    if (o.KeymapFileBytes > text.size())
        text.resize(o.KeymapFileBytes, ' ');
    else if (o.KeymapFileBytes == 0)
        text.push_back('\0');
    else
        text.resize(o.KeymapFileBytes);
    const int fd = memfd_create("glidebox-test-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("no keymap file");
    // The announced size can be set apart from the file's real one, which lets a test see how the
    // client takes a mismatch.
    wl_keyboard_send_keymap(
        keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
        o.KeymapAnnouncedBytes ? o.KeymapAnnouncedBytes : std::uint32_t(text.size()));
    // libwayland duplicated the descriptor when it queued the event, so this copy is done with.
    close(fd);
    // Repeat information exists from version 4 on: 25 repeats a second after a delay of 600 ms.
    if (wl_resource_get_version(keyboard) >= 4) wl_keyboard_send_repeat_info(keyboard, 25, 600);
}

// Pointers, keyboards and touch objects take the version the client bound the seat with; the
// senders further down test that version before using newer events.
const struct wl_seat_interface seatImpl = {
    .get_pointer =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            TState& s = StateOf(r);
            s.Pointer =
                wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(s.Pointer, &pointerImpl, &s,
                                           Forgotten<&TState::Pointer>);
            // A new pointer has not been told where it is, so the next PointerAt must begin with
            // an enter event.
            s.PointerInside = false;
            ++s.PointersBound;
        },
    .get_keyboard =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            TState& s = StateOf(r);
            s.Keyboard =
                wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(s.Keyboard, &keyboardImpl, &s,
                                           Forgotten<&TState::Keyboard>);
            ++s.KeyboardsBound;
            // The keymap goes out as soon as the keyboard exists, ahead of any enter or modifiers
            // event that refers to it.
            SendKeymap(s, s.Keyboard);
        },
    .get_touch =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            TState& s = StateOf(r);
            s.Touch =
                wl_resource_create(client, &wl_touch_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(s.Touch, &touchImpl, &s, Forgotten<&TState::Touch>);
            ++s.TouchesBound;
        },
    .release = Destroy,
};

// --- tablet-v2 ---------------------------------------------------------------------------------

const struct zwp_tablet_v2_interface tabletImpl = {.destroy = Destroy};
const struct zwp_tablet_tool_v2_interface penImpl = {
    .set_cursor =
        [](wl_client*, wl_resource* r, std::uint32_t serial, wl_resource* surface, std::int32_t x,
           std::int32_t y) {
            TState& s = StateOf(r);
            // A mismatch is noted, but the cursor is still taken and recorded, so a test can check
            // both.
            if (serial != s.PenSerial)
                s.Violations.push_back("a pen's cursor set with a serial not its proximity_in's");
            s.PenCursorSurface = surface ? &SurfaceOf(surface) : nullptr;
            s.PenHotspotX = x;
            s.PenHotspotY = y;
            s.PenCursors.push_back(CursorOn(s.PenCursorSurface, x, y));
        },
    .destroy = Destroy,
};
const struct zwp_tablet_seat_v2_interface tabletSeatImpl = {.destroy = Destroy};

// The tablet seat of the client's seat, announced at once with its one tablet and one pen.
const struct zwp_tablet_manager_v2_interface tabletManagerImpl = {
    .get_tablet_seat =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource*) {
            TState& s = StateOf(r);
            wl_resource* seat = wl_resource_create(client, &zwp_tablet_seat_v2_interface, 1, id);
            wl_resource_set_implementation(seat, &tabletSeatImpl, &s, nullptr);
            // Id 0 makes the server choose the id. The client learns of the tablet through
            // tablet_added, which therefore has to precede the events describing it; done closes
            // the description. The pen below goes the same way.
            s.Tablet = wl_resource_create(client, &zwp_tablet_v2_interface, 1, 0);
            wl_resource_set_implementation(s.Tablet, &tabletImpl, &s, Forgotten<&TState::Tablet>);
            zwp_tablet_seat_v2_send_tablet_added(seat, s.Tablet);
            zwp_tablet_v2_send_name(s.Tablet, "test tablet");
            zwp_tablet_v2_send_done(s.Tablet);
            s.Pen = wl_resource_create(client, &zwp_tablet_tool_v2_interface, 1, 0);
            wl_resource_set_implementation(s.Pen, &penImpl, &s, Forgotten<&TState::Pen>);
            zwp_tablet_seat_v2_send_tool_added(seat, s.Pen);
            zwp_tablet_tool_v2_send_type(s.Pen, ZWP_TABLET_TOOL_V2_TYPE_PEN);
            zwp_tablet_tool_v2_send_capability(s.Pen, ZWP_TABLET_TOOL_V2_CAPABILITY_PRESSURE);
            zwp_tablet_tool_v2_send_done(s.Pen);
        },
    .destroy = Destroy,
};

// A global whose binds get `impl` over the state, then `onBind`.
wl_global* Bind(TState* s, const wl_interface* interface, int version, const void* impl,
                std::function<void(wl_resource*)> onBind = {},
                wl_resource_destroy_func_t destroyed = nullptr) {
    struct TGlobal {
        const void* Implementation;
        const wl_interface* Interface;
        TState* State;
        std::function<void(wl_resource*)> OnBind;
        wl_resource_destroy_func_t Destroyed;
    };
    // libwayland calls the bind function with one raw pointer and the lambda can capture nothing,
    // so everything it needs is packed here. Storing the object in Globals keeps it alive for
    // binds that come later.
    auto g = std::make_shared<TGlobal>(TGlobal{impl, interface, s, std::move(onBind), destroyed});
    s->Globals.push_back(g);
    return wl_global_create(s->Display, interface, version, g.get(),
                            [](wl_client* client, void* data, std::uint32_t v, std::uint32_t id) {
                                auto* global = static_cast<TGlobal*>(data);
                                wl_resource* r =
                                    wl_resource_create(client, global->Interface, int(v), id);
                                // The implementation and state must be in place before OnBind
                                // runs, since that may use the resource's user data.
                                wl_resource_set_implementation(r, global->Implementation,
                                                               global->State, global->Destroyed);
                                if (global->OnBind) global->OnBind(r);
                            });
}

// Shared by the constructor and AnnounceSeat, so a seat announced again has the same version and
// capabilities as the first.
wl_global* BindSeat(TState* s) {
    return Bind(s, &wl_seat_interface, s->Options.SeatVersion, &seatImpl, [s](wl_resource* r) {
        wl_seat_send_capabilities(r, s->Options.Seat);
        if (wl_resource_get_version(r) >= 2) wl_seat_send_name(r, "seat0");
    });
}

const struct wl_output_interface outputImpl = {.release = Destroy};

void SendOutputScale(wl_resource* r, int scale, bool done) {
    wl_output_send_scale(r, scale);
    // A client is to apply output changes on done. Leaving it out lets a test hold a new scale in
    // that half-announced state.
    if (done) wl_output_send_done(r);
}

}  // namespace

// Sets up the socket and the globals before the thread starts, so none of this needs the mutex.
// Optional globals are created only if the options ask for them, which lets a test run the client
// without that protocol.
TTestCompositor::TTestCompositor(const TCompositorOptions& options)
    : state_(std::make_unique<TState>()) {
    state_->Options = options;
    char tmpl[] = "/tmp/glidebox-compositor-XXXXXX";
    // mkdtemp fills in the Xs in place, which is why the name is a writable array.
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    static int count = 0;
    // The process id keeps parallel test processes apart, the counter several compositors within
    // one process.
    socket_ = "glidebox-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    wl_display* d = state_->Display = wl_display_create();
    const std::string path = dir_ + "/" + socket_;
    // wl_display_add_socket takes its folder from XDG_RUNTIME_DIR unless the name is a path.
    if (wl_display_add_socket(d, path.c_str()) != 0) throw std::runtime_error("no socket " + path);
    TState* s = state_.get();
    // Offers the format as usual and then refuses it when a buffer is made, so the client meets
    // the failure late. The ordinary case leaves shared memory to libwayland.
    if (options.RejectFormat)
        Bind(s, &wl_shm_interface, 1, &refusingShmImpl,
             [](wl_resource* r) { wl_shm_send_format(r, WL_SHM_FORMAT_ARGB8888); });
    else
        wl_display_init_shm(d);
    Bind(s, &wl_compositor_interface, 4, &compositorImpl);
    Bind(
        s, &xdg_wm_base_interface, 2, &wmBaseImpl, [s](wl_resource* r) { s->WmBase = r; },
        Forgotten<&TState::WmBase>);
    Bind(s, &wp_viewporter_interface, 1, &viewporterImpl);
    if (options.PreferredScale)
        Bind(s, &wp_fractional_scale_manager_v1_interface, 1, &fractionalManagerImpl);
    if (options.Tablet) Bind(s, &zwp_tablet_manager_v2_interface, 1, &tabletManagerImpl);
    if (options.Decoration != TDecoration::NoGlobal)
        Bind(s, &zxdg_decoration_manager_v1_interface, 1, &decorationManagerImpl);
    s->SeatGlobal = BindSeat(s);
    // An empty list stands for a single output with OutputScale.
    const std::vector<int> scales =
        options.OutputScales.empty() ? std::vector<int>{options.OutputScale} : options.OutputScales;
    s->Outputs.resize(scales.size());
    for (std::size_t i = 0; i < scales.size(); ++i) {
        s->Outputs[i].Scale = scales[i];
        s->Outputs[i].Global = Bind(
            s, &wl_output_interface, 2, &outputImpl,
            [s, i](wl_resource* r) {
                TOutput& o = s->Outputs[i];
                o.Resources.push_back(r);
                // Outputs stand side by side, each 1024 wide: the first at x = 0, the second at
                // 1024. The mode's rate is in millihertz, so 60000 is 60 Hz.
                wl_output_send_geometry(r, int(i) * 1024, 0, 300, 200, 0, "test", "test", 0);
                wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1024, 768, 60000);
                SendOutputScale(r, o.Scale, true);
            },
            [](wl_resource* gone) {
                for (TOutput& o : StateOf(gone).Outputs) std::erase(o.Resources, gone);
            });
    }
    // The first configure answers the toplevel's first commit.
    thread_ = std::thread([this] { Loop(); });
}

void TTestCompositor::Loop() {
    wl_event_loop* loop = wl_display_get_event_loop(state_->Display);
    pollfd p{wl_event_loop_get_fd(loop), POLLIN, 0};
    for (;;) {
        // Waits up to 5 ms without the lock, which gives test threads their chance to take it. The
        // limit also bounds how long a stop request or a due frame callback waits when the client
        // is silent.
        poll(&p, 1, 5);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        // Timeout 0 handles what has arrived and returns, so the mutex is not held while waiting
        // for the client.
        wl_event_loop_dispatch(loop, 0);
        TState& s = *state_;
        // Sent by itself once a toplevel exists; 0 x 0 leaves the size to the client. A configure
        // sent earlier by a test sets Configured and takes its place.
        if (!s.Configured && s.Toplevel) SendConfigure(s, 0, 0, false);
        AnswerFrames(s);
        wl_display_flush_clients(s.Display);
    }
}

// The flag is set under the lock, but the lock is given up before join, because Loop needs it to
// see the flag. After that no other thread uses the display. Clients are destroyed while the state
// still exists, as the resources' destructors write to it.
TTestCompositor::~TTestCompositor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    thread_.join();
    wl_display_destroy_clients(state_->Display);
    wl_display_destroy(state_->Display);
    std::system(("rm -rf '" + dir_ + "'").c_str());
}

// Cuts the client-drawn frame off a commit. The offset is the border on the left, and border plus
// caption at the top: with a border of 4 and a caption of 20, client pixel (0, 0) is commit pixel
// (4, 24). `scale` must be the one the commit was drawn at.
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

// The client joins the folder and the socket's name, which gives the path the constructor bound.
std::vector<std::string> TTestCompositor::Environment() const {
    std::vector<std::string> env = EnvironmentWith("");
    env.push_back("XDG_RUNTIME_DIR=" + dir_);
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    return env;
}

// Returns a copy made under the lock, since Loop may be adding commits meanwhile. It includes the
// pixels of all commits kept, so calling it in a tight loop is costly. The getters below copy in
// the same way.
std::vector<TCommit> TTestCompositor::Commits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Commits;
}

std::vector<TAckedCommit> TTestCompositor::AckedCommits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->AckedCommits;
}

std::vector<TCursor> TTestCompositor::Cursors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Cursors;
}

std::vector<TCursor> TTestCompositor::PenCursors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->PenCursors;
}

int TTestCompositor::UndamagedCommits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->UndamagedCommits;
}

std::vector<std::string> TTestCompositor::Violations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Violations;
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

// True from the client's get_toplevel until that object is destroyed, so it can also show that the
// window has gone.
bool TTestCompositor::HasToplevel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Toplevel != nullptr;
}

int TTestCompositor::PointersBound() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->PointersBound;
}

int TTestCompositor::KeyboardsBound() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->KeyboardsBound;
}

int TTestCompositor::TouchesBound() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->TouchesBound;
}

std::uint32_t TTestCompositor::DecorationAsked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->DecorationAsked;
}

// The result can be compared with Acked() to learn when the client has taken this size.
std::uint32_t TTestCompositor::Configure(int width, int height, bool maximized) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t serial = SendConfigure(*state_, width, height, maximized);
    wl_display_flush_clients(state_->Display);
    return serial;
}

// Sends a run of configures under one lock, flushed at the end, so the client can find several
// waiting at once. The result is the last serial, or 0 for an empty list.
std::uint32_t TTestCompositor::Configures(const std::vector<std::pair<int, int>>& sizes) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t serial = 0;
    for (const auto& [w, h] : sizes) serial = SendConfigure(*state_, w, h, false);
    wl_display_flush_clients(state_->Display);
    return serial;
}

void TTestCompositor::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_->Toplevel) xdg_toplevel_send_close(state_->Toplevel);
    wl_display_flush_clients(state_->Display);
}

// Takes 120ths and reaches an existing fractional-scale object only. The option is left as it was,
// so a new xdg_surface is still sent the original value.
void TTestCompositor::SetPreferredScale(int scale) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_->Fractional)
        wp_fractional_scale_v1_send_preferred_scale(state_->Fractional, std::uint32_t(scale));
    wl_display_flush_clients(state_->Display);
}

// The lock spans both events, so the new scale arrives directly before the configure that goes
// with it.
std::uint32_t TTestCompositor::ScaleAndConfigure(int scale, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_->Fractional)
        wp_fractional_scale_v1_send_preferred_scale(state_->Fractional, std::uint32_t(scale));
    const std::uint32_t serial = SendConfigure(*state_, width, height, false);
    wl_display_flush_clients(state_->Display);
    return serial;
}

// Coordinates are the surface's. The first call after binding or Leave sends an enter, which
// carries the position itself; later ones send motion. Without a pointer or a window nothing
// happens, so a test has to wait for both first.
void TTestCompositor::PointerAt(double x, double y) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Pointer || !s.Surface) return;
    if (!s.PointerInside) {
        wl_pointer_send_enter(s.Pointer, wl_display_next_serial(s.Display), s.Surface->Resource,
                              wl_fixed_from_double(x), wl_fixed_from_double(y));
        s.PointerInside = true;
    } else {
        wl_pointer_send_motion(s.Pointer, 0, wl_fixed_from_double(x), wl_fixed_from_double(y));
    }
    // Frame events exist from version 5 on, and sending one to an older pointer would break the
    // protocol.
    if (wl_resource_get_version(s.Pointer) >= 5) wl_pointer_send_frame(s.Pointer);
    wl_display_flush_clients(s.Display);
}

// Takes Linux input codes, such as 0x110 for the left button. It does not look at whether the
// pointer has entered, so a test normally calls PointerAt first.
void TTestCompositor::Button(std::uint32_t code, bool pressed, std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Pointer) return;
    wl_pointer_send_button(
        s.Pointer, wl_display_next_serial(s.Display), timeMs, code,
        pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    if (wl_resource_get_version(s.Pointer) >= 5) wl_pointer_send_frame(s.Pointer);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::Axis(std::uint32_t axis, double value, std::int32_t discrete,
                           std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Pointer) return;
    // The step count precedes the axis event it belongs to and is left out when 0, as with a
    // touchpad. The frame below is sent without a version test, so this expects a seat of version
    // 5 or later.
    if (discrete) wl_pointer_send_axis_discrete(s.Pointer, axis, discrete);
    wl_pointer_send_axis(s.Pointer, timeMs, axis, wl_fixed_from_double(value));
    wl_pointer_send_frame(s.Pointer);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::AxisParts(const std::vector<TAxisPart>& parts, std::uint32_t timeMs,
                                bool frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Pointer) return;
    // A long run is handed over as fast as the client reads it, not faster: libwayland-server
    // ends a client whose socket is full, and a busy client may read a long run late.
    const int fd = wl_client_get_fd(wl_resource_get_client(s.Pointer));
    // Waits until less than 32 KiB lies unread in the client's socket, looking once a millisecond.
    // It gives up after 5000 rounds, about five seconds, or when the query fails, and sending then
    // goes on. The mutex stays held, so Loop is at a standstill meanwhile.
    auto drained = [&] {
        wl_display_flush_clients(s.Display);
        for (int waited = 0; waited < 5000; ++waited) {
            int queued = 0;
            if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 32 * 1024) return;
            usleep(1000);
        }
    };
    std::size_t sent = 0;
    for (const TAxisPart& p : parts) {
        switch (p.Kind) {
            // The value goes out unconverted, so for this kind it is already in wayland's
            // fixed-point form of 1/256: 2560 means 10.
            case TAxisPart::Axis: wl_pointer_send_axis(s.Pointer, timeMs, p.Which, p.Value); break;
            case TAxisPart::Discrete:
                wl_pointer_send_axis_discrete(s.Pointer, p.Which, p.Value);
                break;
            case TAxisPart::Value120:
                wl_pointer_send_axis_value120(s.Pointer, p.Which, p.Value);
                break;
        }
        // Looking at the socket after every 128 parts keeps the unread amount bounded without a
        // system call for each part.
        if (++sent % 128 == 0) drained();
    }
    // Without the frame the group stays open, and the parts of a later call join it.
    if (frame) wl_pointer_send_frame(s.Pointer);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    // A leave must answer an enter, so nothing is sent if the pointer is not inside; the next
    // PointerAt then enters anew.
    if (!s.PointerInside || !s.Pointer || !s.Surface) return;
    wl_pointer_send_leave(s.Pointer, wl_display_next_serial(s.Display), s.Surface->Resource);
    if (wl_resource_get_version(s.Pointer) >= 5) wl_pointer_send_frame(s.Pointer);
    s.PointerInside = false;
    wl_display_flush_clients(s.Display);
}

std::uint32_t TTestCompositor::Acked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Acked;
}

void TTestCompositor::ProtocolError(std::uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Posting an error ends the client's connection, so this is the last thing a test can do with
    // that client.
    if (state_->XdgSurface)
        wl_resource_post_error(state_->XdgSurface, code, "a fault the tests inject");
    wl_display_flush_clients(state_->Display);
}

void TTestCompositor::EnterOutput(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Surface) return;
    wl_client* client = wl_resource_get_client(s.Surface->Resource);
    // An event may name only objects of the client it goes to, hence the comparison. A client that
    // bound the output twice is told for both. An index out of range throws from at().
    for (wl_resource* o : s.Outputs.at(std::size_t(index)).Resources)
        if (wl_resource_get_client(o) == client) wl_surface_send_enter(s.Surface->Resource, o);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::LeaveOutput(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Surface) return;
    wl_client* client = wl_resource_get_client(s.Surface->Resource);
    for (wl_resource* o : s.Outputs.at(std::size_t(index)).Resources)
        if (wl_resource_get_client(o) == client) wl_surface_send_leave(s.Surface->Resource, o);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::SetOutputScale(int index, int scale, bool done) {
    std::lock_guard<std::mutex> lock(mutex_);
    TOutput& o = state_->Outputs.at(std::size_t(index));
    // Stored as well as sent, so a client that binds the output later gets the new scale.
    o.Scale = scale;
    for (wl_resource* r : o.Resources) SendOutputScale(r, scale, done);
    wl_display_flush_clients(state_->Display);
}

void TTestCompositor::RemoveOutput(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    TOutput& o = state_->Outputs.at(std::size_t(index));
    if (o.Global) wl_global_destroy(o.Global);
    // The entry stays in Outputs so that the other indices keep their meaning, and a second call
    // does nothing. Objects the client already bound live on until it releases them.
    o.Global = nullptr;
    wl_display_flush_clients(state_->Display);
}

void TTestCompositor::RemoveSeat() {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.SeatGlobal) return;
    wl_global_destroy(s.SeatGlobal);
    s.SeatGlobal = nullptr;
    // The client still holds these objects, but clearing the fields stops further input to them.
    // When it releases them later, Forgotten finds no match and leaves a newer seat's objects
    // alone.
    s.Pointer = s.Keyboard = s.Touch = nullptr;
    s.PointerInside = false;
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::AnnounceSeat() {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    // Does nothing while a seat is announced. After RemoveSeat the client has to bind the new one
    // and ask for its pointer and keyboard again before input reaches it.
    if (!s.SeatGlobal) s.SeatGlobal = BindSeat(&s);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::KeyboardEnter() {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Keyboard || !s.Surface) return;
    wl_array keys;
    // An empty array says that no key is held down as the focus arrives.
    wl_array_init(&keys);
    wl_keyboard_send_enter(s.Keyboard, wl_display_next_serial(s.Display), s.Surface->Resource,
                           &keys);
    wl_array_release(&keys);
    wl_display_flush_clients(s.Display);
}

// The arguments are bit masks over the keymap's modifiers; in XKB, Shift is 1, Control 4 and Mod1
// 8. The layout group is sent as 0.
void TTestCompositor::Modifiers(std::uint32_t depressed, std::uint32_t latched,
                                std::uint32_t locked) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Keyboard) return;
    wl_keyboard_send_modifiers(s.Keyboard, wl_display_next_serial(s.Display), depressed, latched,
                               locked, 0);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::TouchDown(std::int32_t id, double x, double y, std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Touch || !s.Surface) return;
    // Only the down event names the surface; motion and up refer to the touch point by `id`, so a
    // test must use the same one throughout.
    wl_touch_send_down(s.Touch, wl_display_next_serial(s.Display), timeMs, s.Surface->Resource, id,
                       wl_fixed_from_double(x), wl_fixed_from_double(y));
    wl_touch_send_frame(s.Touch);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::TouchMotion(std::int32_t id, double x, double y, std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Touch) return;
    wl_touch_send_motion(s.Touch, timeMs, id, wl_fixed_from_double(x), wl_fixed_from_double(y));
    wl_touch_send_frame(s.Touch);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::TouchUp(std::int32_t id, std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Touch) return;
    wl_touch_send_up(s.Touch, wl_display_next_serial(s.Display), timeMs, id);
    wl_touch_send_frame(s.Touch);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::TouchCancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Touch) return;
    // Cancel ends all touch points at once and stands alone, without a frame after it.
    wl_touch_send_cancel(s.Touch);
    wl_display_flush_clients(s.Display);
}

bool TTestCompositor::HasPen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Pen != nullptr;
}

void TTestCompositor::PenAt(double x, double y, std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Pen || !s.Tablet || !s.Surface) return;
    // The first call brings the pen into range and stores the serial, which set_cursor is checked
    // against. Further calls move the pen without a new serial until PenOut.
    if (!s.PenInRange)
        zwp_tablet_tool_v2_send_proximity_in(s.Pen, s.PenSerial = wl_display_next_serial(s.Display),
                                             s.Tablet, s.Surface->Resource);
    s.PenInRange = true;
    zwp_tablet_tool_v2_send_motion(s.Pen, wl_fixed_from_double(x), wl_fixed_from_double(y));
    zwp_tablet_tool_v2_send_frame(s.Pen, timeMs);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::PenTip(bool down, std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    // A tip event makes sense only between proximity in and out, so it is dropped while the pen is
    // away.
    if (!s.Pen || !s.PenInRange) return;
    if (down)
        zwp_tablet_tool_v2_send_down(s.Pen, wl_display_next_serial(s.Display));
    else
        zwp_tablet_tool_v2_send_up(s.Pen);
    zwp_tablet_tool_v2_send_frame(s.Pen, timeMs);
    wl_display_flush_clients(s.Display);
}

void TTestCompositor::PenOut(std::uint32_t timeMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    if (!s.Pen || !s.PenInRange) return;
    zwp_tablet_tool_v2_send_proximity_out(s.Pen);
    zwp_tablet_tool_v2_send_frame(s.Pen, timeMs);
    s.PenInRange = false;
    wl_display_flush_clients(s.Display);
}

std::uint32_t TTestCompositor::Ping() {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    const std::uint32_t serial = wl_display_next_serial(s.Display);
    // The serial is returned even when there is no object to ping, so waiting for Ponged() to
    // equal it makes sense only once the client has bound xdg_wm_base.
    if (s.WmBase) xdg_wm_base_send_ping(s.WmBase, serial);
    wl_display_flush_clients(s.Display);
    return serial;
}

std::uint32_t TTestCompositor::Ponged() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->Pong;
}

void TTestCompositor::SetFrameCallbacks(bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_->Options.FrameCallbacks = answer;
    // Switching on answers the callbacks withheld so far at once; switching off makes this call
    // return without doing anything.
    AnswerFrames(*state_);
    wl_display_flush_clients(state_->Display);
}

void TTestCompositor::SetRelease(TRelease release) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes effect with the next buffer of the toplevel; those already held stay held until then
    // or until ReleaseHeld.
    state_->Options.Release = release;
}

void TTestCompositor::ReleaseHeld(bool newestFirst) {
    std::lock_guard<std::mutex> lock(mutex_);
    TState& s = *state_;
    // Held is in commit order, and Release shortens it while we loop, so the loop runs over a
    // copy. Reversing the copy lets a test give buffers back in an order the client may not
    // expect.
    std::vector<wl_resource*> held = s.Held;
    if (newestFirst) std::reverse(held.begin(), held.end());
    for (wl_resource* b : held) Release(s, b);
    wl_display_flush_clients(s.Display);
}

}  // namespace e2e
