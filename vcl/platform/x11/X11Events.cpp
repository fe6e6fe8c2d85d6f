/*
 * Turns raw Xlib events into the layer's own TEvent and reads the desktop scale from the X
 * resource text. TX11Window::NextEvent passes in the events that it has not handled itself, pings
 * and density changes among them, and keeps waiting while the answer is false. The TWindowState it
 * passes along carries the last known size and the destroyed flag from one event to the next.
 */
#include "vcl/platform/x11/X11Events.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vcl::platform::x11 {

namespace {
unsigned ModifiersOf(unsigned state) {
    unsigned m = 0;
    if (state & ShiftMask) m |= ssShift;
    if (state & ControlMask) m |= ssCtrl;
    if (state & Mod1Mask) m |= ssAlt;
    return m;
}

TButton ButtonOf(unsigned button) {
    switch (button) {
        case Button1: return TButton::Left;
        case Button2: return TButton::Middle;
        case Button3: return TButton::Right;
        default: return TButton::Other;
    }
}
}  // namespace

bool TranslateEvent(const XEvent& xe, TWindowState& w, TEvent& e) {
    // Clears what the caller's last event left. A false return can still leave fields set (a wheel
    // release has filled in its position), so e counts only on true.
    e = TEvent{};
    if (xe.xany.window != w.Id) return false;
    switch (xe.type) {
        case ButtonPress:
        case ButtonRelease: {
            // Pointer input that another client sent is forged: a press without its release
            // would leave a control holding the mouse. Only the server's own is taken.
            if (xe.xbutton.send_event) return false;
            const XButtonEvent& b = xe.xbutton;
            e.X = b.x;
            e.Y = b.y;
            // X time is a 32-bit millisecond count held in an unsigned long; it wraps after about
            // 49.7 days.
            e.TimeMs = std::uint32_t(b.time);
            e.Modifiers = ModifiersOf(b.state);
            if (b.button >= 4 && b.button <= 7) {  // wheel notches arrive as buttons
                // A notch comes as a press and a release, so taking both would scroll twice.
                if (xe.type == ButtonRelease) return false;
                e.Kind = TEventKind::Wheel;
                e.WheelY = b.button == 4 ? -1 : b.button == 5 ? 1 : 0;
                e.WheelX = b.button == 6 ? -1 : b.button == 7 ? 1 : 0;
                return true;
            }
            e.Kind = xe.type == ButtonPress ? TEventKind::ButtonDown : TEventKind::ButtonUp;
            e.Button = ButtonOf(b.button);
            return true;
        }
        case MotionNotify:
            if (xe.xmotion.send_event) return false;
            e.Kind = TEventKind::Motion;
            e.X = xe.xmotion.x;
            e.Y = xe.xmotion.y;
            e.TimeMs = std::uint32_t(xe.xmotion.time);
            e.Modifiers = ModifiersOf(xe.xmotion.state);
            return true;
        case Expose:
            e.Kind = TEventKind::Exposed;
            e.Area = Bounds(xe.xexpose.x, xe.xexpose.y, xe.xexpose.width, xe.xexpose.height);
            return true;
        case ConfigureNotify:
            // Any client may send a ConfigureNotify; only the server's own tell the size.
            if (xe.xconfigure.send_event) return false;
            // Moving a window also brings a ConfigureNotify. SetClientSize has already recorded
            // the size it asked for, so the server's confirmation of it makes no event.
            if (!w.Size.Changes(xe.xconfigure.width, xe.xconfigure.height)) return false;
            e.Kind = TEventKind::Resize;
            e.Width = w.Size.Width;
            e.Height = w.Size.Height;
            return true;
        case ClientMessage:
            if (xe.xclient.message_type != w.WmProtocols ||
                Atom(xe.xclient.data.l[0]) != w.WmDeleteWindow)
                return false;
            e.Kind = TEventKind::Close;
            return true;
        case DestroyNotify:
            // Any client may send one; only the server's own, of this window, ends it.
            if (xe.xdestroywindow.send_event || xe.xdestroywindow.window != w.Id) return false;
            // From here on Present, SetIcon and SetClientSize do nothing, and the destructor skips
            // XDestroyWindow.
            w.Destroyed = true;
            e.Kind = TEventKind::Close;
            return true;
        default: return false;
    }
}

int ScaleFromResources(const char* resources) {
    const char key[] = "Xft.dpi:";
    for (const char* line = resources; line && *line;) {
        while (*line == ' ' || *line == '\t') ++line;
        if (std::strncmp(line, key, sizeof key - 1) == 0) {
            char* end = nullptr;
            double dpi = std::strtod(line + sizeof key - 1, &end);
            // The first matching line decides, even when its value is rejected. 144 dpi gives 144
            // * 120 / 96 = 180.
            if (end != line + sizeof key - 1 && dpi >= 24 && dpi <= 960)
                return int(RoundHalfAway(dpi * ScaleOne / 96));
            return ScaleOne;
        }
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    return ScaleOne;
}

}  // namespace vcl::platform::x11
