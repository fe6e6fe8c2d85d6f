// Turning window messages into the seam's events. The translation is a pure function of the
// message, its parameters, a small state of the window and what it asks of the system through
// ISystem; the window procedure answers those questions and carries out what the translation
// says (capture, placing the frame), and holds every other side effect itself.
//
// Any process on the desktop may send or post the window any message with any parameters, so
// the translation believes a message only as far as the system agrees with it: sizes and
// densities are the system's, not the message's; a press or release counts only when the key
// state shows the button down or up; a pointer in a parameter is read only when the message is
// the system's own.
#pragma once

#include "vcl/platform/win32/System.h"

#include <cstdint>

#include "vcl/platform/Platform.h"

namespace vcl::platform::win32 {

// Windows counts density in dots per inch, 96 at 100 %.
int ScaleOfDpi(int dpi);

// What the translation asks of the system, at the time of the message being translated.
class ISystem {
public:
    virtual ~ISystem() = default;
    // Whether the key or mouse button `virtualKey` is down as of this message (GetKeyState):
    // the system updates that state as it hands out real input, never for a posted message.
    virtual bool KeyDown(int virtualKey) const = 0;
    virtual SIZE ClientSize() const = 0;  // GetClientRect
    virtual bool Minimised() const = 0;   // IsIconic
    virtual int WindowDpi() const = 0;    // GetDpiForWindow
    virtual bool Captured() const = 0;    // the window has the mouse (GetCapture)
    virtual POINT ToClient(POINT screen) const = 0;
    // Whether this message was sent by a call on the window's own thread, as the system sends
    // its own (WM_DPICHANGED, WM_DESTROY): neither posted nor sent from another thread or process.
    virtual bool FromOwnThread() const = 0;
    virtual std::uint32_t MessageTime() const = 0;  // GetMessageTime, in milliseconds
};

// What the translation keeps of the window between messages.
struct TWindowState {
    TClientSize Size;            // the client size last reported (or requested)
    int Scale = ScaleOne;        // the scale last reported (or the one the window was made at)
    int WheelX = 0, WheelY = 0;  // wheel turns short of a notch (WHEEL_DELTA), kept for the next
    WPARAM Held = 0;         // MK_ bits of the buttons whose press was reported, not their release
    bool Destroyed = false;  // the window is gone (or going): never to be used again
};

// What the window procedure does with a message.
struct TTranslation {
    bool Report = false;  // Event goes to the layer
    TEvent Event;
    bool Handled = false;  // the procedure returns Result; otherwise DefWindowProc answers
    LRESULT Result = 0;
    // Take: the window takes the mouse (a press began); Release: it lets go (the last press ended).
    enum class TCapture { Keep, Take, Release } Capture = TCapture::Keep;
    bool Place = false;  // the frame moves to PlaceAt (screen), as the system suggests
    POINT PlaceAt{};
    bool Quit = false;  // WM_QUIT: the program ends with ExitCode once the layer has closed
    int ExitCode = 0;
};

// Whether the system only ever sends `message` (on the window's own thread), never posts it: one
// taken from the thread's queue is another process's, to be dropped before anything sees it.
bool OnlyEverSent(UINT message);

// Translates one message for the window whose state is `window`. Handled here:
// - WM_[LRMX]BUTTONDOWN/UP: presses and releases, reported when the key state agrees (a press
//   whose button is not down, or a release of one still down, is not taken); buttons left,
//   right, middle, and X1/X2 as Other. A press takes the mouse, the release of the last held
//   button lets it go. Shift and Control come from the message, Alt from the key state.
// - WM_MOUSEMOVE: motion. WM_MOUSEWHEEL/WM_MOUSEHWHEEL: one Wheel event per whole notch,
//   positive down and right, the rest kept for the next turn; the point is on the screen.
// - WM_SIZE: the client size from the system (the message's own is never read), reported when
//   it differs from the last one and the window is not minimised.
// - WM_DPICHANGED: the window's density from the system, reported when it differs from the last
//   one and lies within MinScale..MaxScale; the suggested rectangle (lParam) is read only when
//   the message is the system's own and its density agrees with the window's.
// - WM_CAPTURECHANGED: CaptureLost, when presses are held and the window has really lost the
//   mouse. WM_CLOSE: Close. WM_DESTROY: Close, once, when the system destroys the window.
// - WM_QUIT (a thread message, handed over by the message loop): Close, and Quit.
// Anything else is left to the window procedure (Handled false).
TTranslation Translate(UINT message, WPARAM wParam, LPARAM lParam, TWindowState& window,
                       const ISystem& system);

}  // namespace vcl::platform::win32
