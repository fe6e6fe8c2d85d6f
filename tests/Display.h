// A display the end-to-end scenarios run on: a driver starts the real program on it, reads the
// window's client area, sends real pointer input, resizes and closes the window, changes the
// desktop's density and reads the accessible tree the way that display's own tools do. What a
// display cannot do, its driver says (Cannot), and a scenario that needs it is skipped with that
// reason.
//
// Adding a display: derive from IDisplay, register a maker in Displays() (Displays.cpp), and name
// it in GLIDEBOX_SCENARIO_DISPLAYS (tests/CMakeLists.txt), which runs each display's scenarios
// (Displays/Scenario.Runs/<display>_<scenario>) as a test of its own. A driver may be a thin
// client of another process (a script speaking the DevTools protocol to a headless browser, say):
// nothing here assumes X11 or Wayland.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Types.h"

namespace e2e {

struct TShot;

enum class TMouse { Left, Right, Middle };

// What a scenario may need beyond starting, reading, pointing and closing.
enum class TAbility {
    Resize,          // set the client area's size while the program runs
    Density,         // start the program with the desktop at a scale (the argument, 120ths)
    DensityChange,   // change the desktop's scale while the program runs
    AccessibleTree,  // read the accessible tree as an assistive tool does
    StoredSize,      // at a scale, the client area is the form's own size (not what a frame leaves)
    Close,           // the user closes the window and the program exits with a status
};

// One node of the accessible tree as the display's reader reports it, in tree order (each node
// after its parent): the window first at depth 0, its descendants below.
struct TReadNode {
    int Depth = 0;
    std::string Role;  // "window" or "panel" for the platform's roles of those; else its own name
    std::string Name, Text;
    vcl::TRect Bounds;  // in the client area's pixels, as the display reports them
    bool Showing = false;
};

class IDisplay {
public:
    virtual ~IDisplay() = default;
    // The driver's name, as the scenarios' instantiation shows it ("Xvfb", "Sway", ...).
    virtual std::string Name() const = 0;
    // Why this display cannot do `what` (at `scale` in 120ths where that matters); empty if it can.
    virtual std::string Cannot(TAbility what, int scale = 120) const = 0;
    // Whether captions come from the system's text (then only their glyph pixels may differ from
    // the layer's FreeType text).
    virtual bool SystemText() const { return false; }

    // Starts the program with the desktop at `scale` (120ths), ending the one started before, and
    // waits until its window is there. False (the reason in Output()) when none came.
    virtual bool Start(int scale) = 0;
    // The client area as the display shows it now, in device pixels; Width 0 when unreadable.
    virtual TShot Shot() = 0;

    // Real pointer input at client-area device pixels.
    virtual void MoveTo(int x, int y) = 0;
    virtual void Press(TMouse button) = 0;
    virtual void Release(TMouse button) = 0;
    // Lets at least `ms` pass before the next input event (on a display whose input carries a
    // clock of the test's own, moves that clock on).
    virtual void Pause(int ms) = 0;

    // Asks for a client area of `width` x `height` device pixels; the size it got (a window
    // manager may keep to sizes of its own).
    virtual std::pair<int, int> Resize(int width, int height) = 0;
    // The desktop's scale (120ths) changes while the program runs.
    virtual void SetScale(int scale) = 0;
    // The user closes the window the way this display offers.
    virtual void Close() = 0;
    // The program's exit status within `timeout`; nullopt while it runs.
    virtual std::optional<int> Exit(std::chrono::milliseconds timeout) = 0;
    // What the program reported that a user would see as a fault: its standard error, or on a
    // display whose runtime writes its own messages there, the runtime's crash reports.
    virtual std::string Complaints() = 0;
    // The program's whole standard error, for failure messages.
    virtual std::string Output() = 0;
    // The accessible tree of the program's window, as the display's reader sees it; empty when
    // it could not be read.
    virtual std::vector<TReadNode> AccessibleTree() = 0;
};

// The drivers of this build by name, each making a fresh display with no program started.
struct TDisplayMaker {
    std::string Name;
    std::function<std::unique_ptr<IDisplay>()> Make;
};
const std::vector<TDisplayMaker>& Displays();

}  // namespace e2e
