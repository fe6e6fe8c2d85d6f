/*
 * Turns window messages into events without carrying anything out. Translate picks a branch by
 * message, and the TTranslation it returns says whether the message is handled, whether there is
 * an event to report, and what is left to the caller, such as taking capture or moving the window.
 * What must last between messages (held buttons, wheel remainders, scale, size, destruction) is
 * kept in the caller's TWindowState, so messages have to come in the order they arrived. Present
 * facts are asked of ISystem, and a button message that disagrees with them is swallowed: Handled
 * without Report.
 */
#include "vcl/platform/win32/Win32Events.h"

#include <windowsx.h>

namespace vcl::platform::win32 {

// Adding 48, half of 96, rounds to the nearest step; 96 dpi gives exactly ScaleOne. The product is
// 64-bit so that a large dpi cannot overflow it.
int ScaleOfDpi(int dpi) { return int((std::int64_t(dpi) * ScaleOne + 48) / 96); }

namespace {

unsigned ModifiersOf(WPARAM keys, const ISystem& system) {
    unsigned m = 0;
    if (keys & MK_SHIFT) m |= ssShift;
    if (keys & MK_CONTROL) m |= ssCtrl;
    // The MK_ bits carry no Alt, so its state has to be asked for.
    if (system.KeyDown(VK_MENU)) m |= ssAlt;
    return m;
}

struct TButtonMessage {
    bool Down;
    TButton Button;
    int VirtualKey;
    WPARAM Bit;   // MK_ bit of the button
    WPARAM Keys;  // the MK_ bits of the message
};

// Capture lasts from the first press to the last release. With left and right both down, letting
// go of left leaves MK_RBUTTON in Held and capture stays; letting go of right empties Held and
// releases it.
TTranslation Button(const TButtonMessage& b, LPARAM lp, TWindowState& w, const ISystem& system) {
    TTranslation t;
    t.Handled = true;
    if (system.KeyDown(b.VirtualKey) != b.Down) return t;  // not what the button really did
    t.Report = true;
    t.Event.Kind = b.Down ? TEventKind::ButtonDown : TEventKind::ButtonUp;
    t.Event.Button = b.Button;
    t.Event.X = GET_X_LPARAM(lp);
    t.Event.Y = GET_Y_LPARAM(lp);
    t.Event.Modifiers = ModifiersOf(b.Keys, system);
    t.Event.TimeMs = system.MessageTime();
    if (b.Down) {
        w.Held |= b.Bit;
        t.Capture = TTranslation::TCapture::Take;
    } else {
        w.Held &= ~b.Bit;
        if (!w.Held) t.Capture = TTranslation::TCapture::Release;
    }
    return t;
}

TTranslation XButton(bool down, WPARAM wp, LPARAM lp, TWindowState& w, const ISystem& system) {
    const bool second = GET_XBUTTON_WPARAM(wp) == XBUTTON2;
    TTranslation t = Button({down, TButton::Other, second ? VK_XBUTTON2 : VK_XBUTTON1,
                             WPARAM(second ? MK_XBUTTON2 : MK_XBUTTON1), GET_KEYSTATE_WPARAM(wp)},
                            lp, w, system);
    t.Result = TRUE;  // what the system asks of a window that handles X buttons
    return t;
}

TTranslation Wheel(WPARAM wp, LPARAM lp, bool horizontal, TWindowState& w, const ISystem& system) {
    TTranslation t;
    t.Handled = true;
    int& rest = horizontal ? w.WheelX : w.WheelY;
    // Fine wheels send parts of a notch, so the remainder is carried over: with WHEEL_DELTA at
    // 120, turns of 50, 50 and 50 report nothing twice, then one notch with 30 left. Division
    // truncates towards zero, so turning the other way mirrors this.
    rest += GET_WHEEL_DELTA_WPARAM(wp);
    const int notches = rest / WHEEL_DELTA;
    rest %= WHEEL_DELTA;
    if (!notches) return t;
    // Wheel messages give screen coordinates, unlike the other mouse messages.
    const POINT at = system.ToClient({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    t.Report = true;
    t.Event.Kind = TEventKind::Wheel;
    t.Event.X = at.x;
    t.Event.Y = at.y;
    t.Event.Modifiers = ModifiersOf(GET_KEYSTATE_WPARAM(wp), system);
    t.Event.TimeMs = system.MessageTime();
    if (horizontal)
        t.Event.WheelX = notches;
    else
        t.Event.WheelY = -notches;  // a positive turn is away from the user: up
    return t;
}

TTranslation DensityChanged(WPARAM wp, LPARAM lp, TWindowState& w, const ISystem& system) {
    TTranslation t;
    t.Handled = true;
    const int dpi = system.WindowDpi();
    const int scale = ScaleOfDpi(dpi);
    // The scale comes from the window's own dpi, not from wp; one out of range or unchanged leaves
    // w.Scale alone.
    if (scale < MinScale || scale > MaxScale || scale == w.Scale) return t;
    w.Scale = scale;
    t.Report = true;
    t.Event.Kind = TEventKind::DensityChanged;
    t.Event.Scale = scale;
    // The system's suggested place; the size is the layer's, asked for with SetClientSize once
    // it has rescaled.
    if (lp && system.FromOwnThread() && LOWORD(wp) == dpi && HIWORD(wp) == dpi) {
        // lp is read as a pointer only after the checks above; when they fail, the new scale is
        // still reported, without a place.
        const RECT& suggested = *reinterpret_cast<const RECT*>(lp);
        t.Place = true;
        t.PlaceAt = {suggested.left, suggested.top};
    }
    return t;
}

TTranslation Only(TEventKind kind) {
    TTranslation t;
    t.Handled = true;
    t.Report = true;
    t.Event.Kind = kind;
    return t;
}

}  // namespace

bool OnlyEverSent(UINT message) {
    switch (message) {
        case WM_DPICHANGED:
        case WM_DESTROY:
        case WM_ENTERSIZEMOVE:
        case WM_EXITSIZEMOVE:
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP: return true;
        default: return false;
    }
}

TTranslation Translate(UINT msg, WPARAM wp, LPARAM lp, TWindowState& w, const ISystem& system) {
    using K = TEventKind;
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return Button({msg == WM_LBUTTONDOWN, TButton::Left, VK_LBUTTON, MK_LBUTTON, wp}, lp, w,
                          system);
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return Button({msg == WM_RBUTTONDOWN, TButton::Right, VK_RBUTTON, MK_RBUTTON, wp}, lp,
                          w, system);
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return Button({msg == WM_MBUTTONDOWN, TButton::Middle, VK_MBUTTON, MK_MBUTTON, wp}, lp,
                          w, system);
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP: return XButton(msg == WM_XBUTTONDOWN, wp, lp, w, system);
        case WM_MOUSEMOVE: {
            TTranslation t = Only(K::Motion);
            t.Event.X = GET_X_LPARAM(lp);
            t.Event.Y = GET_Y_LPARAM(lp);
            t.Event.Modifiers = ModifiersOf(wp, system);
            t.Event.TimeMs = system.MessageTime();
            return t;
        }
        case WM_MOUSEWHEEL: return Wheel(wp, lp, false, w, system);
        case WM_MOUSEHWHEEL: return Wheel(wp, lp, true, w, system);
        case WM_CAPTURECHANGED: {
            TTranslation t;
            t.Handled = true;
            // Button empties Held before it asks for the release, so a capture given up that way
            // is not reported as lost.
            if (!w.Held || system.Captured()) return t;
            w.Held = 0;
            return Only(K::CaptureLost);
        }
        case WM_SIZE: {
            TTranslation t;
            t.Handled = true;
            // A minimised window's size is not taken, so w.Size keeps the last real one.
            if (wp == SIZE_MINIMIZED || system.Minimised()) return t;
            const SIZE client = system.ClientSize();
            if (!w.Size.Changes(int(client.cx), int(client.cy))) return t;
            t = Only(K::Resize);
            t.Event.Width = w.Size.Width;
            t.Event.Height = w.Size.Height;
            return t;
        }
        case WM_DPICHANGED: return DensityChanged(wp, lp, w, system);
        case WM_CLOSE: return Only(K::Close);  // the close button, the window menu, Alt+F4
        case WM_DESTROY: {
            TTranslation t;
            t.Handled = true;
            // A message from elsewhere does not set Destroyed, so the real one still reports
            // Close, once.
            if (w.Destroyed || !system.FromOwnThread()) return t;  // only the system destroys it
            w.Destroyed = true;
            return Only(K::Close);
        }
        case WM_QUIT: {
            TTranslation t = Only(K::Close);
            t.Quit = true;
            t.ExitCode = int(wp);
            return t;
        }
        default: return {};
    }
}

}  // namespace vcl::platform::win32
