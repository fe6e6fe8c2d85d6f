// The seam between the layer and a display. A backend opens windows, copies rectangles of the
// layer's framebuffer to them and turns the display's input into a few neutral events. It never
// sees a control: everything it knows is in this file. One backend is linked into a program and
// provides OpenPlatform().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Types.h"

namespace vcl::platform {

// A plain 32-bit pixel buffer, 0x00RRGGBB, rows `Stride` pixels apart.
struct TPixels {
    std::uint32_t* Data = nullptr;
    int Width = 0, Height = 0, Stride = 0;
};

// An image for the window's icon: Width x Height pixels, 0xAARRGGBB, rows packed.
struct TIconImage {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Argb;
};

struct TWindowOptions {
    std::string Title;
    int Left = 0, Top = 0;                  // requested screen position of the frame's corner
    int ClientWidth = 0, ClientHeight = 0;  // requested size of the area the layer paints
    TIconImage Icon;                        // empty when there is none
};

enum class TEventKind { Empty, ButtonDown, ButtonUp, Motion, Wheel, Exposed, Resize, Close };
enum class TButton { Left, Right, Middle, Other };

// Modifier and button bits of TEvent::Modifiers.
enum : unsigned { modShift = 1, modCtrl = 2, modAlt = 4 };

struct TEvent {
    TEventKind Kind = TEventKind::Empty;
    TButton Button = TButton::Left;  // ButtonDown, ButtonUp
    int X = 0, Y = 0;                // pointer in client pixels (ButtonDown/Up, Motion, Wheel)
    unsigned Modifiers = 0;          // modShift | modCtrl | modAlt at the time of the event
    std::uint32_t TimeMs = 0;        // the display's timestamp, for double-click detection
    int WheelX = 0, WheelY = 0;      // Wheel: notches, positive right and down
    TRect Area;                      // Exposed: the exposed client rectangle
    int Width = 0, Height = 0;       // Resize: the new client size
};

class IWindow {
public:
    virtual ~IWindow() = default;
    // Makes the window visible. Before this call the window is never on screen.
    virtual void Show() = 0;
    // Copies `area` (client pixels, already clipped to the buffer) of `pixels` to the window.
    virtual void Present(const TPixels& pixels, const TRect& area) = 0;
    // Fills `event` with the next event, waiting up to `timeoutMs` for one (0: not at all, -1:
    // for as long as it takes). Returns false when none came in time.
    virtual bool NextEvent(TEvent& event, int timeoutMs) = 0;
};

class IPlatform {
public:
    virtual ~IPlatform() = default;
    virtual std::unique_ptr<IWindow> CreateWindow(const TWindowOptions& options) = 0;
    // A monotonic clock in milliseconds, for the layer's timers.
    virtual std::uint64_t NowMs() = 0;
};

// The name the program was started under, for messages.
std::string ProgramName();

// Connects to the display. Throws vcl::Exception with a one-line message naming the display
// when that fails.
std::unique_ptr<IPlatform> OpenPlatform();

}  // namespace vcl::platform
