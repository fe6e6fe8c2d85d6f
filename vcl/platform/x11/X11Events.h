// Turning X events into the seam's events.
#pragma once

#include <X11/Xlib.h>

#include "vcl/platform/Platform.h"

namespace vcl::platform::x11 {

// What the translation needs to know of the window, and what it learns about it.
struct TWindowState {
    Window Id = 0;
    TClientSize Size;  // the client size last reported (or requested)
    Atom WmProtocols = 0, WmDeleteWindow = 0;
    bool Destroyed = false;  // set by a DestroyNotify: the id is not to be used again
};

// Translates `xe` into `e`. Returns false for events the layer does not see: those of other
// windows, wheel releases, resizes to the size already reported, pointer, configure and destroy
// events that another client sent (forged: they may claim any size, a press never released, or
// that the window is gone), and everything else of no interest. Buttons 1, 2 and 3 are left, middle
// and right; 4 to 7 are wheel notches (up, down, left, right); 8 and above are Other. Shift,
// Control and Mod1 are ssShift, ssCtrl and ssAlt.
bool TranslateEvent(const XEvent& xe, TWindowState& window, TEvent& e);

// The scale the desktop sets in the X resources (the root window's RESOURCE_MANAGER, as xrdb
// writes it), in 120ths: Xft.dpi * 120 / 96 rounded to the nearest (110 % is 105.6 dpi, 132), or
// ScaleOne when it is absent or not a sane number of dots per inch (under 24 or over 960).
int ScaleFromResources(const char* resources);

}  // namespace vcl::platform::x11
