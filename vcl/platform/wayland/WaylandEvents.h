// The seat's input turned into the seam's events: the pointer (over the client area and the own
// frame), touch and a pen's tip as the left button, the keyboard's modifiers and its keymap. Pure:
// the shell hands in what the protocol delivered (as plain numbers) and carries out what comes
// back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/wayland/WaylandFrame.h"

namespace vcl::platform::wayland {

// Linux's codes of the mouse buttons (linux/input-event-codes.h), which wl_pointer.button carries.
constexpr std::uint32_t BtnLeft = 0x110, BtnRight = 0x111, BtnMiddle = 0x112;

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

// Touch as the left button: the first finger down presses at its point, its motion moves it and
// its up releases; other fingers are ignored while it is down. wl_touch.cancel ends the press as
// a capture loss, with no click. On the own frame the finger does what the left button does; a
// move or resize it starts is the compositor's from then on, which sends no up for it.
class TTouch {
public:
    TPointer Finger;  // its geometry is the window's; no cursor is shown for it

    TPointerOutcome Down(std::uint32_t timeMs, std::int32_t id, std::int32_t fx, std::int32_t fy);
    TPointerOutcome Motion(std::uint32_t timeMs, std::int32_t id, std::int32_t fx, std::int32_t fy);
    TPointerOutcome Up(std::uint32_t timeMs, std::int32_t id);
    TPointerOutcome Cancel();
    bool Pressed() const { return active_.has_value(); }

private:
    TPointerOutcome Owned(TPointerOutcome out);
    std::optional<std::int32_t> active_;
};

// A tablet tool's tip as the left button, at the tool's position over the surface. Its events
// come in frames, whose end carries the time: Frame carries out what the frame held, the motion
// first, then the tip's change.
class TPen {
public:
    TPointer Tip;  // its geometry is the window's; its cursor is the pointer's at its place

    void InRange() { in_ = true; }
    void Motion(std::int32_t fx, std::int32_t fy);
    void Down() { down_ = true; }
    void Up() { up_ = true; }
    std::vector<TPointerOutcome> Frame(std::uint32_t timeMs);
    // The tool leaves the surface: a press it held is lost.
    TPointerOutcome OutOfRange();

private:
    bool in_ = false, entered_ = false, moved_ = false, down_ = false, up_ = false;
    std::int32_t fx_ = 0, fy_ = 0;
};

// wl_keyboard.keymap announces a size and hands over a file: the bytes to map, or 0 when the
// keymap is to be refused (an empty one, or one larger than its file, whose pages past the
// file's end are not there to read).
std::uint32_t KeymapBytes(std::uint32_t announced, long long fileSize);

}  // namespace vcl::platform::wayland
