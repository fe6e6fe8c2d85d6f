/*
 * Turns the events of a Wayland seat into outcomes for the windows and sets the cursor's image.
 * The static listener tables get libwayland's callbacks with the TSeat as their data and pass each
 * input event to the Pointer(), Touch() or Pen() of the window in focus; Deliver then carries out
 * the outcome. Pointer, touch and pen each have a focus of their own, and while it is null their
 * events are dropped. The focus pointers do not own the windows, so Forget must run before a
 * window is destroyed.
 */
#include "vcl/platform/wayland/WaylandSeat.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tablet-unstable-v2-client-protocol.h"
#include "vcl/platform/wayland/WaylandConnection.h"
#include "vcl/platform/wayland/WaylandWindow.h"

namespace vcl::platform::wayland {

namespace {

// The keymap's reader and the cursor theme are needed only once a keyboard's modifiers are asked
// for or the pointer enters: their libraries are loaded then, not with the backend. Null when a
// library or one of its functions is missing; the window then goes without modifiers or without
// a cursor of its own.
// clang-format off
#define GLIDEBOX_XKB_FUNCTIONS(F) \
    F(xkb_context_new) \
    F(xkb_context_unref) \
    F(xkb_keymap_new_from_buffer) \
    F(xkb_keymap_mod_get_index) \
    F(xkb_keymap_unref)
#define GLIDEBOX_CURSOR_FUNCTIONS(F) \
    F(wl_cursor_theme_load) \
    F(wl_cursor_theme_destroy) \
    F(wl_cursor_theme_get_cursor) \
    F(wl_cursor_image_get_buffer)
// clang-format on
GLIDEBOX_DL_TABLE(TXkb, GLIDEBOX_XKB_FUNCTIONS);
GLIDEBOX_DL_TABLE(TCursors, GLIDEBOX_CURSOR_FUNCTIONS);

// The static is built on the first call, so the library is tried once; a failed load keeps giving
// null instead of searching the disk again.
const TXkb* Xkb() {
    static const dl::TLoaded<TXkb> xkb("libxkbcommon.so.0", dl::TBinding::Lazy);
    return xkb.Get();
}

const TCursors* Cursors() {
    // libwayland-cursor's own calls go to the libwayland-client the backend has loaded.
    static const dl::TLoaded<TCursors> cursors("libwayland-cursor.so.0", dl::TBinding::Lazy);
    return cursors.Get();
}

}  // namespace

// Tables of captureless lambdas, placed in the order of the protocol's events. Ignored events
// still need an empty entry, because libwayland aborts the process when an event arrives for a
// null one.
struct TSeat::TListeners {
    static TSeat& Of(void* data) { return *static_cast<TSeat*>(data); }

    static constexpr wl_seat_listener seat = {
        [](void* data, wl_seat*, std::uint32_t caps) { Of(data).Capabilities(caps); },
        [](void*, wl_seat*, const char*) {}};

    static constexpr wl_pointer_listener pointer = {
        [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
           wl_fixed_t y) {
            TSeat& s = Of(data);
            // Kept apart from pressSerial_: wl_pointer_set_cursor is honoured only with the serial
            // of the pointer's enter event.
            s.pointerSerial_ = serial;
            s.pointerFocus_ = s.c_.WindowOf(surface);
            // A surface that belongs to no window leaves the focus null, and the handlers below
            // then ignore the pointer until it enters again.
            if (!s.pointerFocus_) return;
            // SetModifiers reaches the windows only when a keyboard event comes, so the current
            // modifiers are copied in here, before Enter makes its outcome.
            s.pointerFocus_->Pointer().Modifiers = s.modifiers_;
            s.Deliver(s.pointerFocus_, s.pointerFocus_->Pointer().Enter(x, y), TCursorOf::Pointer);
        },
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
            TSeat& s = Of(data);
            // Leave is delivered while the focus still names the window; clearing the focus first
            // would lose the outcome.
            if (s.pointerFocus_)
                s.Deliver(s.pointerFocus_, s.pointerFocus_->Pointer().Leave(), TCursorOf::Pointer);
            s.pointerFocus_ = nullptr;
        },
        [](void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y) {
            TSeat& s = Of(data);
            if (s.pointerFocus_)
                s.Deliver(s.pointerFocus_, s.pointerFocus_->Pointer().Motion(time, x, y),
                          TCursorOf::Pointer);
        },
        [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button,
           std::uint32_t state) {
            TSeat& s = Of(data);
            // Stored before Deliver, which hands this serial to FrameAction together with the
            // outcome.
            s.pressSerial_ = serial;
            if (s.pointerFocus_)
                s.Deliver(s.pointerFocus_,
                          s.pointerFocus_->Pointer().Button(
                              time, button, state == WL_POINTER_BUTTON_STATE_PRESSED),
                          TCursorOf::Pointer);
        },
        [](void* data, wl_pointer*, std::uint32_t time, std::uint32_t axis, wl_fixed_t value) {
            TSeat& s = Of(data);
            // Nothing is delivered yet: the axis value, like the steps of the two handlers at the
            // end of this table, waits in the translator for the frame event, whose EndFrame gives
            // the outcome.
            if (s.pointerFocus_) s.pointerFocus_->Pointer().Axis(time, axis, value);
        },
        [](void* data, wl_pointer*) {
            TSeat& s = Of(data);
            if (s.pointerFocus_)
                s.Deliver(s.pointerFocus_, s.pointerFocus_->Pointer().EndFrame(),
                          TCursorOf::Pointer);
        },
        [](void*, wl_pointer*, std::uint32_t) {},
        [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
        [](void* data, wl_pointer*, std::uint32_t axis, std::int32_t steps) {
            TSeat& s = Of(data);
            if (s.pointerFocus_) s.pointerFocus_->Pointer().AxisDiscrete(axis, steps);
        },
        [](void* data, wl_pointer*, std::uint32_t axis, std::int32_t value120) {
            TSeat& s = Of(data);
            if (s.pointerFocus_) s.pointerFocus_->Pointer().AxisValue120(axis, value120);
        }};

    static constexpr wl_keyboard_listener keyboard = {
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
            Of(data).Keymap(format, fd, size);
        },
        [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
        [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
        [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t) {
            TSeat& s = Of(data);
            // A latched or locked modifier counts the same as one held down.
            const std::uint32_t mask = depressed | latched | locked;
            if (mask && !s.masksRead_) s.ReadKeymap();  // parsed only when a modifier is first held
            s.modifiers_ = ModifiersOf(mask, s.masks_);
            // The keyboard's enter and leave are ignored, so no window is known to have the
            // keyboard; each one gets the modifiers, as the pointer may be over another.
            for (TWaylandWindow* w : s.c_.Windows) w->SetModifiers(s.modifiers_);
        },
        [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

    static constexpr wl_touch_listener touch = {
        [](void* data, wl_touch*, std::uint32_t serial, std::uint32_t time, wl_surface* surface,
           std::int32_t id, wl_fixed_t x, wl_fixed_t y) {
            TSeat& s = Of(data);
            TWaylandWindow* w = s.c_.WindowOf(surface);
            // One window at a time has the touch: while it does, a finger that lands on another
            // window is dropped.
            if (!w || (s.touchFocus_ && s.touchFocus_ != w)) return;
            s.touchFocus_ = w;
            s.pressSerial_ = serial;
            s.Deliver(w, w->Touch().Down(time, id, x, y), TCursorOf::None);
        },
        [](void* data, wl_touch*, std::uint32_t, std::uint32_t time, std::int32_t id) {
            TSeat& s = Of(data);
            if (!s.touchFocus_) return;
            TWaylandWindow* w = s.touchFocus_;
            s.Deliver(w, w->Touch().Up(time, id), TCursorOf::None);
            // Asked only after Up has been handled. With two fingers down, lifting the first keeps
            // the focus, so the second finger's motion and lifting still reach the window.
            if (!w->Touch().Pressed()) s.touchFocus_ = nullptr;
        },
        [](void* data, wl_touch*, std::uint32_t time, std::int32_t id, wl_fixed_t x, wl_fixed_t y) {
            TSeat& s = Of(data);
            if (s.touchFocus_)
                s.Deliver(s.touchFocus_, s.touchFocus_->Touch().Motion(time, id, x, y),
                          TCursorOf::None);
        },
        [](void*, wl_touch*) {},
        [](void* data, wl_touch*) {
            TSeat& s = Of(data);
            if (s.touchFocus_)
                s.Deliver(s.touchFocus_, s.touchFocus_->Touch().Cancel(), TCursorOf::None);
            s.touchFocus_ = nullptr;
        },
        [](void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {},
        [](void*, wl_touch*, std::int32_t, wl_fixed_t) {}};

    // Nothing about the tablet itself is used; the listener is there to destroy the proxy when the
    // compositor removes the tablet.
    static constexpr zwp_tablet_v2_listener tablet = {
        [](void*, zwp_tablet_v2*, const char*) {},
        [](void*, zwp_tablet_v2*, std::uint32_t, std::uint32_t) {},
        [](void*, zwp_tablet_v2*, const char*) {}, [](void*, zwp_tablet_v2*) {},
        [](void*, zwp_tablet_v2* tablet) { zwp_tablet_v2_destroy(tablet); }};

    static constexpr zwp_tablet_tool_v2_listener tool = {
        [](void*, zwp_tablet_tool_v2*, std::uint32_t) {},
        [](void*, zwp_tablet_tool_v2*, std::uint32_t, std::uint32_t) {},
        [](void*, zwp_tablet_tool_v2*, std::uint32_t, std::uint32_t) {},
        [](void*, zwp_tablet_tool_v2*, std::uint32_t) {},
        [](void*, zwp_tablet_tool_v2*) {},
        [](void* data, zwp_tablet_tool_v2* tool) {
            TSeat& s = Of(data);
            // A tool can vanish while in range, so its window is first told that the pen has gone,
            // as on leaving.
            if (s.penTool_ == tool) {
                if (s.penFocus_)
                    s.Deliver(s.penFocus_, s.penFocus_->Pen().OutOfRange(), TCursorOf::None);
                s.penFocus_ = nullptr;
                s.penTool_ = nullptr;
            }
            // The cursor's surface is found through the tool's entry, so it must be destroyed
            // before erase_if drops that entry; the proxy goes last, as the entry is looked up by
            // it.
            if (TTool* t = s.ToolOf(tool); t && t->Cursor) wl_surface_destroy(t->Cursor);
            std::erase_if(s.tools_, [&](const TTool& t) { return t.Tool == tool; });
            zwp_tablet_tool_v2_destroy(tool);
        },
        [](void* data, zwp_tablet_tool_v2* tool, std::uint32_t serial, zwp_tablet_v2*,
           wl_surface* surface) {
            TSeat& s = Of(data);
            s.penFocus_ = s.c_.WindowOf(surface);
            // penTool_ is set only together with penFocus_, and both are cleared together, so a
            // tool over no window of ours never gets a cursor from SetCursor.
            s.penTool_ = s.penFocus_ ? tool : nullptr;
            // Each tool keeps the serial of its own proximity, which the request for its cursor
            // must carry.
            if (TTool* t = s.ToolOf(tool)) t->Serial = serial;
            // InRange, Down, Up and Motion only change the pen's translator; the outcomes come
            // when the tool's frame event closes the group.
            if (s.penFocus_) s.penFocus_->Pen().InRange();
        },
        [](void* data, zwp_tablet_tool_v2*) {
            TSeat& s = Of(data);
            if (s.penFocus_)
                s.Deliver(s.penFocus_, s.penFocus_->Pen().OutOfRange(), TCursorOf::None);
            s.penFocus_ = nullptr;
            s.penTool_ = nullptr;
        },
        [](void* data, zwp_tablet_tool_v2*, std::uint32_t serial) {
            TSeat& s = Of(data);
            s.pressSerial_ = serial;
            if (s.penFocus_) s.penFocus_->Pen().Down();
        },
        [](void* data, zwp_tablet_tool_v2*) {
            TSeat& s = Of(data);
            if (s.penFocus_) s.penFocus_->Pen().Up();
        },
        [](void* data, zwp_tablet_tool_v2*, wl_fixed_t x, wl_fixed_t y) {
            TSeat& s = Of(data);
            if (s.penFocus_) s.penFocus_->Pen().Motion(x, y);
        },
        [](void*, zwp_tablet_tool_v2*, std::uint32_t) {},
        [](void*, zwp_tablet_tool_v2*, std::uint32_t) {},
        [](void*, zwp_tablet_tool_v2*, wl_fixed_t, wl_fixed_t) {},
        [](void*, zwp_tablet_tool_v2*, wl_fixed_t) {},
        [](void*, zwp_tablet_tool_v2*, std::int32_t) {},
        [](void*, zwp_tablet_tool_v2*, wl_fixed_t, std::int32_t) {},
        [](void*, zwp_tablet_tool_v2*, std::uint32_t, std::uint32_t, std::uint32_t) {},
        [](void* data, zwp_tablet_tool_v2*, std::uint32_t time) {
            TSeat& s = Of(data);
            if (!s.penFocus_) return;
            TWaylandWindow* w = s.penFocus_;
            // One frame may give several outcomes, for instance when motion and a tip change
            // arrive together; they go in order to the window that had the pen when the frame
            // began.
            for (const TPointerOutcome& out : w->Pen().Frame(time))
                s.Deliver(w, out, TCursorOf::Pen);
        }};

    static constexpr zwp_tablet_seat_v2_listener tabletSeat = {
        [](void* data, zwp_tablet_seat_v2*, zwp_tablet_v2* tablet) {
            zwp_tablet_v2_add_listener(tablet, &TListeners::tablet, data);
        },
        [](void* data, zwp_tablet_seat_v2*, zwp_tablet_tool_v2* tool) {
            // The entry starts without a cursor surface and with serial 0; proximity and the first
            // ShowCursor fill them. It is added before the listener, so the tool's handlers can
            // find it.
            Of(data).tools_.push_back({tool});
            zwp_tablet_tool_v2_add_listener(tool, &TListeners::tool, data);
        },
        [](void*, zwp_tablet_seat_v2*, zwp_tablet_pad_v2* pad) {
            zwp_tablet_pad_v2_destroy(pad);  // its buttons and rings are not presses
        }};
};

TSeat::TSeat(TConnection& c, wl_seat* seat, std::uint32_t version)
    : c_(c), seat_(seat), version_(version) {
    // The listeners keep `this` as their data, so the seat must stay at one address for as long as
    // its proxies live.
    wl_seat_add_listener(seat_, &TListeners::seat, this);
    // Does nothing while the tablet manager is unknown; the connection can call it again once that
    // global has been announced.
    BindTablets();
}

TSeat::~TSeat() {
    // Done first, while the seat's proxy is alive: Forget may still deliver outcomes, and Deliver
    // passes seat_ on.
    for (TWaylandWindow* w : c_.Windows) Forget(w);
    if (cursorTheme_) Cursors()->wl_cursor_theme_destroy(cursorTheme_);  // loaded with it
    if (cursorSurface_) wl_surface_destroy(cursorSurface_);
    if (keymapFd_ >= 0) close(keymapFd_);
    for (TTool& t : tools_) {
        if (t.Cursor) wl_surface_destroy(t.Cursor);
        zwp_tablet_tool_v2_destroy(t.Tool);
    }
    if (tablets_) zwp_tablet_seat_v2_destroy(tablets_);
    // The devices' release requests exist since version 3 of wl_seat and the seat's own since
    // version 5; sending one to an older object is a protocol error. So at version 4 the pointer
    // is released, while the seat is only destroyed on the client's side.
    auto release = [&](auto* proxy, auto releaseFn, auto destroyFn) {
        if (!proxy) return;
        if (version_ >= 3)
            releaseFn(proxy);
        else
            destroyFn(proxy);
    };
    release(pointer_, wl_pointer_release, wl_pointer_destroy);
    release(keyboard_, wl_keyboard_release, wl_keyboard_destroy);
    release(touch_, wl_touch_release, wl_touch_destroy);
    if (version_ >= 5)
        wl_seat_release(seat_);
    else
        wl_seat_destroy(seat_);
}

void TSeat::BindTablets() {
    // Safe to repeat: a tablet seat already bound is kept, so its tools are not announced twice.
    if (tablets_ || !c_.Tablets) return;
    tablets_ = zwp_tablet_manager_v2_get_tablet_seat(c_.Tablets, seat_);
    zwp_tablet_seat_v2_add_listener(tablets_, &TListeners::tabletSeat, this);
}

// A window that loses the pointer, the finger or the pen while it holds a press loses the
// capture: the compositor will send nothing more of it.
void TSeat::Forget(TWaylandWindow* w) {
    // The three checks are independent, as one window may hold the pointer, a finger and the pen
    // at once. The cursor is left alone, since the window is giving up its input.
    if (pointerFocus_ == w) {
        Deliver(w, w->Pointer().Leave(), TCursorOf::None);
        pointerFocus_ = nullptr;
    }
    if (touchFocus_ == w) {
        Deliver(w, w->Touch().Cancel(), TCursorOf::None);
        touchFocus_ = nullptr;
    }
    if (penFocus_ == w) {
        Deliver(w, w->Pen().OutOfRange(), TCursorOf::None);
        penFocus_ = nullptr;
        penTool_ = nullptr;
    }
}

// `caps` is the whole present set, not a change, so it is compared with the proxies held: a device
// that is new gets a proxy and a listener, one that is gone loses them, and a repeated set changes
// nothing. Going from pointer and keyboard to keyboard alone touches only the pointer.
void TSeat::Capabilities(std::uint32_t caps) {
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool touch = caps & WL_SEAT_CAPABILITY_TOUCH;
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &TListeners::pointer, this);
    } else if (!pointer && pointer_) {
        // No leave event can arrive through a destroyed proxy, so the window's pointer state is
        // ended here; touch does the same below with Cancel.
        if (pointerFocus_)
            Deliver(pointerFocus_, pointerFocus_->Pointer().Leave(), TCursorOf::None);
        pointerFocus_ = nullptr;
        version_ >= 3 ? wl_pointer_release(pointer_) : wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
    }
    if (keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &TListeners::keyboard, this);
    } else if (!keyboard && keyboard_) {
        version_ >= 3 ? wl_keyboard_release(keyboard_) : wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    if (touch && !touch_) {
        touch_ = wl_seat_get_touch(seat_);
        wl_touch_add_listener(touch_, &TListeners::touch, this);
    } else if (!touch && touch_) {
        if (touchFocus_) Deliver(touchFocus_, touchFocus_->Touch().Cancel(), TCursorOf::None);
        touchFocus_ = nullptr;
        version_ >= 3 ? wl_touch_release(touch_) : wl_touch_destroy(touch_);
        touch_ = nullptr;
    }
}

void TSeat::Deliver(TWaylandWindow* w, const TPointerOutcome& out, TCursorOf cursor) {
    if (out.Event) w->Queue(*out.Event);
    // The size of the cursor comes from the window's Pointer() for the pen too. Touch and the
    // paths that take a focus away pass None, which leaves the shape as it is.
    if (cursor != TCursorOf::None && out.CursorChanged)
        SetCursor(CursorName(out.Edges), w->Pointer().Scale, cursor);
    w->FrameAction(out, seat_, pressSerial_);
}

// The result points into tools_, so it holds only until a tool is added or removed. A null `tool`,
// as penTool_ is with no pen in range, matches no entry and gives null.
TSeat::TTool* TSeat::ToolOf(zwp_tablet_tool_v2* tool) {
    for (TTool& t : tools_)
        if (t.Tool == tool) return &t;
    return nullptr;
}

// Takes ownership of `fd`: it is either kept in keymapFd_ until the next keymap or the destructor,
// or closed here. What was read from the former keymap is dropped first, so the masks cannot
// outlive it.
void TSeat::Keymap(std::uint32_t format, int fd, std::uint32_t size) {
    if (keymapFd_ >= 0) close(keymapFd_);
    keymapFd_ = -1;
    keymapSize_ = 0;
    masks_ = {};
    masksRead_ = false;
    struct stat st {};
    // The file's real size is given beside the announced one because reading a mapping beyond the
    // end of its file raises SIGBUS.
    const std::uint32_t bytes = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && fstat(fd, &st) == 0
                                    ? KeymapBytes(size, st.st_size)
                                    : 0;
    if (bytes == 0) {
        close(fd);  // refused: the modifiers keep the usual masks
        return;
    }
    keymapFd_ = fd;
    keymapSize_ = bytes;
}

// The keymap's modifier indices of Shift, Control and Alt (Mod1).
void TSeat::ReadKeymap() {
    // Set before anything can fail, so a missing library or an unreadable keymap is not tried
    // again at every modifier event; Keymap clears it for a new one. On failure masks_ keeps its
    // defaults.
    masksRead_ = true;
    if (keymapFd_ < 0) return;
    const TXkb* xkb = Xkb();
    if (!xkb) return;
    // Private, because from version 7 of wl_keyboard the compositor may refuse a shared mapping of
    // the keymap.
    void* text = mmap(nullptr, keymapSize_, PROT_READ, MAP_PRIVATE, keymapFd_, 0);
    if (text == MAP_FAILED) return;
    // The compositor sends a complete keymap, so the context needs neither include paths nor rule
    // names from the environment.
    xkb_context* ctx = xkb->xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // The size counts the text's closing NUL, which the parser should not be given; strnlen stops
    // there and, when there is none, at the end of the mapping.
    xkb_keymap* keymap = ctx ? xkb->xkb_keymap_new_from_buffer(
                                   ctx, static_cast<const char*>(text),
                                   strnlen(static_cast<const char*>(text), keymapSize_),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                             : nullptr;
    // The compiled keymap keeps no pointer into the text, so the mapping can go before the keymap
    // is asked.
    munmap(text, keymapSize_);
    if (keymap) {
        auto bit = [&](const char* name) {
            xkb_mod_index_t i = xkb->xkb_keymap_mod_get_index(keymap, name);
            // An index becomes a bit of the mask in the modifiers event: index 2 gives 4. A
            // missing modifier gives 0, which matches no bit, and so does an index of 32 or more,
            // whose shift would be undefined.
            return i == XKB_MOD_INVALID || i >= 32 ? 0u : 1u << i;
        };
        masks_ = {bit(XKB_MOD_NAME_SHIFT), bit(XKB_MOD_NAME_CTRL), bit(XKB_MOD_NAME_ALT)};
        xkb->xkb_keymap_unref(keymap);
    }
    if (ctx) xkb->xkb_context_unref(ctx);
}

void TSeat::SetCursor(const char* name, int scale, TCursorOf of) {
    TPoint hotspot;
    // ShowCursor comes first because it makes the surface and fills the hotspot that the request
    // passes; when it fails, the cursor stays as it was.
    if (of == TCursorOf::Pointer && pointer_ && ShowCursor(name, scale, cursorSurface_, hotspot))
        wl_pointer_set_cursor(pointer_, pointerSerial_, cursorSurface_, hotspot.X, hotspot.Y);
    TTool* tool = of == TCursorOf::Pen ? ToolOf(penTool_) : nullptr;
    if (tool && ShowCursor(name, scale, tool->Cursor, hotspot))
        zwp_tablet_tool_v2_set_cursor(tool->Tool, tool->Serial, tool->Cursor, hotspot.X, hotspot.Y);
}

bool TSeat::ShowCursor(const char* name, int scale, wl_surface*& surface, TPoint& hotspot) {
    const TCursors* cursors = Cursors();
    if (!cursors) return false;
    // A surface's buffer scale is a whole number, so the window's fractional scale is turned into
    // an integer one.
    const int integer = CursorScale(scale);
    // One theme is kept, loaded for one integer scale; it is loaded again only when a window of
    // another scale sets the cursor, or when the last load failed and left it null.
    if (!cursorTheme_ || cursorThemeScale_ != integer) {
        if (cursorTheme_) cursors->wl_cursor_theme_destroy(cursorTheme_);
        const char* size = std::getenv("XCURSOR_SIZE");
        // A size that is unset, not a number or not positive becomes 24. At integer scale 2 the
        // theme is then asked for 48-pixel images, which the buffer scale shows as 24 logical
        // pixels.
        int px = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
        cursorTheme_ =
            cursors->wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), px * integer, c_.Shm);
        cursorThemeScale_ = integer;
    }
    wl_cursor* cursor =
        cursorTheme_ ? cursors->wl_cursor_theme_get_cursor(cursorTheme_, name) : nullptr;
    // A theme may lack the named shape; the plain arrow is better than none.
    if (!cursor && cursorTheme_)
        cursor = cursors->wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr");
    if (!cursor || cursor->image_count == 0) return false;
    // Only the first image is used, so an animated cursor stands still.
    wl_cursor_image* image = cursor->images[0];
    // The buffer belongs to the theme and must not be destroyed here.
    wl_buffer* buffer = cursors->wl_cursor_image_get_buffer(image);
    if (!buffer) return false;
    // Made once and then reused. `surface` refers to cursorSurface_ or a tool's Cursor, so the new
    // surface is stored with the owner that destroys it.
    if (!surface) surface = wl_compositor_create_surface(c_.Compositor);
    wl_surface_set_buffer_scale(surface, integer);
    wl_surface_attach(surface, buffer, 0, 0);
    // The largest extent covers the whole image whatever its size; the compositor clips it to the
    // buffer.
    wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(surface);
    // The image's hotspot is in buffer pixels, while the cursor requests take the surface's
    // logical ones.
    hotspot = CursorHotspot(int(image->hotspot_x), int(image->hotspot_y), integer);
    return true;
}

}  // namespace vcl::platform::wayland
