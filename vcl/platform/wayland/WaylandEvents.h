// Turning Wayland's pointer, keyboard and configure events into the seam's events, and the frame
// the backend draws where the compositor draws none. Pure: the shell hands in what the protocol
// delivered (as plain numbers) and carries out what comes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vcl/platform/Platform.h"

namespace vcl::platform::wayland {

// The compositor's socket the program connects to: WAYLAND_DISPLAY when it is set, else
// "wayland-0" when XDG_RUNTIME_DIR is set and that socket is there; empty when there is none.
std::string DisplayName(const char* waylandDisplay, const char* runtimeDir);

// Linux's codes of the mouse buttons (linux/input-event-codes.h), which wl_pointer.button carries.
constexpr std::uint32_t BtnLeft = 0x110, BtnRight = 0x111, BtnMiddle = 0x112;

// xdg_toplevel's resize edges.
enum TEdges : std::uint32_t {
    EdgeNone = 0,
    EdgeTop = 1,
    EdgeBottom = 2,
    EdgeLeft = 4,
    EdgeRight = 8,
};

// What lies under a point of the window's surface.
enum class TZone { Client, Caption, MinimizeButton, MaximizeButton, CloseButton, Border };

// The classic sizeable frame the backend draws around the client area when the compositor draws
// none (4-pixel borders and a 19-pixel title bar at 100 %, scaled to the nearest device pixel), or
// no frame at all (Own false). All lengths in device pixels.
struct TFrame {
    bool Own = false;
    int Scale = ScaleOne;
    int Border = 0, Caption = 0;

    static TFrame At(int scale, bool own);
    int Width() const { return 2 * Border; }             // added to the client width
    int Height() const { return 2 * Border + Caption; }  // added to the client height
    TPoint ClientOrigin() const { return {Border, Border + Caption}; }
    // The caption's buttons in a window `outerWidth` pixels wide, from the left: minimise,
    // maximise, close (16 x 14 at 100 %); empty for any other zone.
    TRect Button(TZone which, int outerWidth) const;
    TZone HitTest(TPoint p, int outerWidth, int outerHeight) const;
    // The resize edges of a point on the border: the corners take the caption's height (a classic
    // frame's grip) along each side.
    std::uint32_t EdgesAt(TPoint p, int outerWidth, int outerHeight) const;
};

// The cursor theme's name of the pointer's shape over `edges` (EdgeNone: the arrow).
const char* CursorName(std::uint32_t edges);

// The modifier bits of the keymap (masks over its modifier indices), as the keyboard's keymap
// names them: Shift, Control and Mod1 (Alt).
struct TModifierMasks {
    std::uint32_t Shift = 1u << 0, Control = 1u << 2, Alt = 1u << 3;
};
// ssShift, ssCtrl and ssAlt of the effective modifier mask (depressed | latched | locked).
unsigned ModifiersOf(std::uint32_t mask, const TModifierMasks& masks);

// What the shell is to do for a press on the own frame.
enum class TFrameAction { NoAction, Move, Resize, Close, ToggleMaximize, Minimize, WindowMenu };

struct TPointerOutcome {
    std::optional<TEvent> Event;  // for the layer
    TFrameAction Action = TFrameAction::NoAction;
    std::uint32_t Edges = EdgeNone;  // Resize
    TPoint At;                       // WindowMenu: surface position in logical pixels
    bool CursorChanged = false;      // the shape under the pointer differs: CursorName(Edges)
};

// The pointer over the window's surface. Positions come in wl_fixed (24.8) logical pixels of the
// surface and go out in client device pixels at Scale: floor(x * Scale / 120) less the frame.
// Events come between frames (wl_pointer.frame); the wheel's parts are summed over a frame and
// reported once: axis_value120 in 120ths of a notch where the seat sends it, else axis_discrete
// steps, else 15 units of continuous axis to a notch, the rest kept for the next frame.
class TPointer {
public:
    int Scale = ScaleOne;
    TFrame Frame;
    int OuterWidth = 0, OuterHeight = 0;  // the surface in device pixels
    unsigned Modifiers = 0;               // from the keyboard
    std::uint32_t DoubleClickMs = 500;

    TPointerOutcome Enter(std::int32_t fx, std::int32_t fy);
    // Leaving while buttons are held that the layer saw pressed: the compositor broke the grab.
    TPointerOutcome Leave();
    TPointerOutcome Motion(std::uint32_t timeMs, std::int32_t fx, std::int32_t fy);
    TPointerOutcome Button(std::uint32_t timeMs, std::uint32_t button, bool pressed);
    void Axis(std::uint32_t timeMs, std::uint32_t axis, std::int32_t value);  // wl_fixed
    void AxisDiscrete(std::uint32_t axis, std::int32_t steps);
    void AxisValue120(std::uint32_t axis, std::int32_t value120);
    // wl_pointer.frame: the wheel's notches of the frame, when there are any.
    TPointerOutcome EndFrame();

    bool Inside() const { return inside_; }

private:
    TPoint Device() const;
    TPoint Client() const;
    TEvent PointerEvent(TEventKind kind, std::uint32_t timeMs) const;
    bool CursorFor(TPoint device);

    bool inside_ = false;
    std::int32_t fx_ = 0, fy_ = 0;
    std::uint64_t held_ = 0;       // buttons the layer saw pressed, a bit per code from BtnLeft
    std::uint64_t frameHeld_ = 0;  // buttons pressed on the own frame
    std::uint32_t edges_ = ~0u;    // the cursor's edges now (~0: none set yet)
    std::uint32_t lastCaptionPress_ = 0;
    bool captionPressed_ = false;
    std::optional<TZone> pressedButton_;  // a caption button held down
    std::uint32_t axisTime_ = 0;
    // Sums of protocol values over a frame and what is left of them for the next: 64 bits and
    // saturating, as a frame may hold any number of events of any int32 value.
    std::int64_t continuous_[2] = {}, remainder_[2] = {}, discrete_[2] = {}, value120_[2] = {},
                 value120Rest_[2] = {};
    bool hasDiscrete_[2] = {}, hasValue120_[2] = {}, hasAxis_ = false;
};

// The smallest logical length whose buffer at `scale` (ScaledLength: wp_fractional_scale_v1's
// rounding) holds `device` pixels; at least 1.
int LogicalHolding(std::int64_t device, int scale);

// The longest side of a window's buffer, in device pixels (16384 x 16384 is a gigabyte): a
// configure or a request for more gets this much.
constexpr int MaxBufferLength = 16384;

// The window's size as configures and the layer's requests set it. Sizes are logical (surface)
// pixels; the buffer is ScaledLength of them at Scale; the client area is the buffer less the
// frame. A size is held between the smallest whose buffer holds the frame and one client pixel
// and the largest whose buffer's sides are MaxBufferLength at most, so that the buffer the frame
// and the client area fill is always the one the size tells.
struct TWindowSize {
    int Scale = ScaleOne;
    TFrame Frame;
    int OwnWidth = 0, OwnHeight = 0;  // logical: the size the window chooses (0x0 configures)
    int Width = 0, Height = 0;        // logical: the size it has now

    // Sets the own size (and the size now) from a client size in device pixels: the smallest
    // logical size whose buffer holds it and its frame.
    void RequestClient(int clientWidth, int clientHeight);
    // A configure's size: 0 means the window's own choice, on each axis.
    void Configure(int width, int height);
    int BufferWidth() const { return ScaledLength(Width, Scale); }
    int BufferHeight() const { return ScaledLength(Height, Scale); }
    int ClientWidth() const { return std::max(1, BufferWidth() - Frame.Width()); }
    int ClientHeight() const { return std::max(1, BufferHeight() - Frame.Height()); }

private:
    int Held(int logical, int frame) const;
};

}  // namespace vcl::platform::wayland
