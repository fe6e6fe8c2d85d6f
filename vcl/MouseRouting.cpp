/*
 * Turns button events into OnMouseDown and OnClick calls. Press finds the control under the
 * pointer, makes it the holder and records the press; Release uses that record to decide whether a
 * click happened. Both finish updating the state before running a handler, so nothing written
 * afterwards can undo a change the handler causes.
 */
#include "vcl/MouseRouting.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vcl {

namespace {
TMouseButton MouseButtonOf(platform::TButton b) {
    switch (b) {
        case platform::TButton::Right: return mbRight;
        case platform::TButton::Middle: return mbMiddle;
        default: return mbLeft;
    }
}

// How far apart two coordinates are, for any two ints.
std::int64_t Apart(int a, int b) { return std::abs(std::int64_t(a) - b); }
}  // namespace

void TMouseRouter::Press(const platform::TEvent& e) {
    if (e.Button == platform::TButton::Other) return;
    if (heldButtons_ & platform::ButtonBit(e.Button)) CaptureLost();
    const TPoint at{e.X, e.Y};
    TControl* target = root_.ControlAt(at);
    // Returns before the button is marked as held, so Release ignores its release too, and the
    // double-click record stays as it was.
    if (capture_ && target != capture_) return;  // a chord away from the holder
    bool isDouble = !lastPress_.WasDouble && lastPress_.Target == target &&
                    lastPress_.Button == e.Button &&
                    e.TimeMs - lastPress_.TimeMs <= doubleClickMs_ &&
                    Apart(at.X, lastPress_.At.X) <= doubleClickSlop_ &&
                    Apart(at.Y, lastPress_.At.Y) <= doubleClickSlop_;
    lastPress_ = {target, e.Button, at, e.TimeMs, isDouble};
    capture_ = target;
    heldButtons_ |= platform::ButtonBit(e.Button);
    if (e.Button == platform::TButton::Left) {
        leftPressed_ = target;
        leftPressWasDouble_ = isDouble;
    }
    unsigned modifiers = e.Modifiers & (ssShift | ssCtrl | ssAlt);
    TShiftState shift = modifiers | heldButtons_ | (isDouble ? ssDouble : 0u);
    TPoint local = at - target->OffsetIn(&root_);
    if (target->OnMouseDown)
        run_(
            [&] { target->OnMouseDown(target, MouseButtonOf(e.Button), shift, local.X, local.Y); });
}

void TMouseRouter::Release(const platform::TEvent& e) {
    unsigned bit = platform::ButtonBit(e.Button);
    if (!(heldButtons_ & bit)) return;
    heldButtons_ &= ~bit;
    // With left and right both down, releasing left can still click while the control keeps the
    // mouse for right.
    if (!heldButtons_) capture_ = nullptr;
    if (e.Button != platform::TButton::Left || !leftPressed_) return;
    // Cleared before the handler runs, so one press yields at most one click.
    TControl* pressed = std::exchange(leftPressed_, nullptr);
    if (leftPressWasDouble_) return;
    // The control's rectangle is moved to the pointer's coordinates, not the pointer to the
    // control's: the pointer may be anywhere in the int range.
    if (pressed->ClientRect().Offset(pressed->OffsetIn(&root_)).Contains(e.X, e.Y) &&
        pressed->OnClick)
        run_([&] { pressed->OnClick(pressed); });
}

// Leaves lastPress_ alone, so the next press can still complete a double click.
void TMouseRouter::CaptureLost() {
    capture_ = nullptr;
    heldButtons_ = 0;
    leftPressed_ = nullptr;
}

}  // namespace vcl
