// Where a click is decided: which control a press reaches, which control holds the mouse, and
// when a press is the second of a double click and a release is a click.
#pragma once

#include <cstdint>
#include <functional>

#include "vcl/Controls.h"
#include "vcl/platform/Platform.h"

namespace vcl {

// The mouse rules of one control tree (a form's), fed with the window's button events in the
// root's client coordinates:
// - A press goes to the topmost, deepest visible control under the pointer (later siblings lie
//   above earlier ones), in that control's own client coordinates. That control then holds the
//   mouse until every button is up. While it does, a press of another button goes to it when it
//   is the control under the pointer and is dropped otherwise, so a handler never sees a press
//   that would not have reached it.
// - OnMouseDown fires for left, right and middle presses; TButton::Other is no press. Shift holds
//   the modifier keys, the buttons held (this one included) and, for the second press of a double
//   click, ssDouble.
// - A press is the second of a double click when it is of the same button on the same control,
//   within the double-click time and distance (on each axis) of the previous press, and that
//   previous press was not itself a second one: a third press starts a new pair. The time and
//   distance are the system's (IPlatform), 500 ms and 2 pixels until the form is shown.
// - OnClick fires when the left button is released over the control it was pressed on (anywhere
//   in that control's rectangle; leaving it and coming back counts), unless that press was the
//   second of a double click.
// - When the window loses the mouse (CaptureLost), every press being followed is let go: no
//   control holds the mouse any more and no release makes a click. So does a press of a button
//   already held: its release was lost, or the earlier press was not real, and the new one is
//   routed afresh.
// Pointer positions may be any int, far outside the controls: nothing computed from them
// overflows.
class TMouseRouter {
public:
    // Runs a handler; the form reports what escapes it.
    using TRunner = std::function<void(const std::function<void()>&)>;

    TMouseRouter(TControl& root, TRunner run) : root_(root), run_(std::move(run)) {}

    void SetDoubleClick(std::uint32_t timeMs, int slop) {
        doubleClickMs_ = timeMs;
        doubleClickSlop_ = slop;
    }
    void Press(const platform::TEvent& e);
    void Release(const platform::TEvent& e);
    void CaptureLost();
    // Whether a control holds the mouse.
    bool Holding() const { return capture_ != nullptr; }

private:
    TControl& root_;
    TRunner run_;
    std::uint32_t doubleClickMs_ = 500;
    int doubleClickSlop_ = 2;
    TControl* capture_ = nullptr;
    unsigned heldButtons_ = 0;  // ButtonBit()s
    TControl* leftPressed_ = nullptr;
    bool leftPressWasDouble_ = false;
    struct {
        TControl* Target = nullptr;
        platform::TButton Button{};
        TPoint At;
        std::uint32_t TimeMs = 0;
        bool WasDouble = true;  // no pair can start from "nothing"
    } lastPress_;
};

}  // namespace vcl
