// The seat: its pointer, keyboard, touch and, where the compositor offers tablets, pens, each
// bound while the seat has it; what they send goes through the pure translation (WaylandEvents)
// to the window it is over. The cursor's shape is set here too. The shell's side effects only.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/platform/wayland/WaylandClient.h"
#include "vcl/platform/wayland/WaylandEvents.h"

struct wl_cursor_theme;
struct zwp_tablet_seat_v2;
struct zwp_tablet_tool_v2;

namespace vcl::platform::wayland {

class TConnection;
class TWaylandWindow;

class TSeat {
public:
    TSeat(TConnection& c, wl_seat* seat, std::uint32_t version);
    ~TSeat();
    TSeat(const TSeat&) = delete;
    TSeat& operator=(const TSeat&) = delete;

    wl_seat* Seat() const { return seat_; }
    // The serial of the newest press, for the requests that start a move, a resize or a menu.
    std::uint32_t PressSerial() const { return pressSerial_; }
    // A window goes: nothing of the seat points at it any more.
    void Forget(TWaylandWindow* w);
    // The tablet seat, once the compositor's tablet manager is known.
    void BindTablets();

private:
    struct TListeners;
    friend struct TListeners;

    // A tablet tool, with its cursor's surface (one of its own: a surface is the cursor of one
    // tool only) and the serial of its newest proximity_in.
    struct TTool {
        zwp_tablet_tool_v2* Tool = nullptr;
        wl_surface* Cursor = nullptr;
        std::uint32_t Serial = 0;
    };
    // Whose cursor an outcome sets: the pointer's, the pen in range's, or none (touch).
    enum class TCursorOf { None, Pointer, Pen };

    void Capabilities(std::uint32_t caps);
    // Carries out an outcome of the pointer, the touch or the pen on window `w`.
    void Deliver(TWaylandWindow* w, const TPointerOutcome& out, TCursorOf cursor);
    // The theme's cursor `name` at `scale` on the pointer, or on the pen in range.
    void SetCursor(const char* name, int scale, TCursorOf of);
    // Commits the theme's image of `name` at `scale` on `surface` (made when null) and tells its
    // hotspot in the surface's logical pixels; false without a theme or an image.
    bool ShowCursor(const char* name, int scale, wl_surface*& surface, TPoint& hotspot);
    TTool* ToolOf(zwp_tablet_tool_v2* tool);
    void Keymap(std::uint32_t format, int fd, std::uint32_t size);
    void ReadKeymap();

    TConnection& c_;
    wl_seat* seat_;
    std::uint32_t version_;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_touch* touch_ = nullptr;
    zwp_tablet_seat_v2* tablets_ = nullptr;
    std::vector<TTool> tools_;
    zwp_tablet_tool_v2* penTool_ = nullptr;  // the tool in range, over penFocus_

    TWaylandWindow* pointerFocus_ = nullptr;
    TWaylandWindow* touchFocus_ = nullptr;
    TWaylandWindow* penFocus_ = nullptr;
    std::uint32_t pointerSerial_ = 0, pressSerial_ = 0;

    TModifierMasks masks_;
    unsigned modifiers_ = 0;
    int keymapFd_ = -1;
    std::uint32_t keymapSize_ = 0;
    bool masksRead_ = false;

    wl_cursor_theme* cursorTheme_ = nullptr;
    int cursorThemeScale_ = 0;
    wl_surface* cursorSurface_ = nullptr;
};

}  // namespace vcl::platform::wayland
