// The seam between the layer and a display. A backend opens a window, copies rectangles of the
// layer's framebuffer to it, turns the display's input into a few neutral events and supplies the
// glyphs of text. It never sees a control: everything it knows is in this file, and every rule it
// must keep is written here. A program links one font source (FontSource()) and one or more window
// backends, each with an opener of its own; OpenPlatform() picks among them when the program
// starts.
//
// No name declared here collides with a macro of a system header (the Windows headers define
// CreateWindow, FindResource, RGB, GetRValue, DrawText and many more).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Types.h"

namespace vcl {
// Style bits of a font, as forms describe them and font sources take them.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
}  // namespace vcl

namespace vcl::platform {

// A display's scale in 120ths of its 100 % (the unit of Wayland's fractional scale): 120 is 100 %,
// 132 is 110 %, 180 is 150 %. Pixels per inch, where a system counts in them, are 96 * scale / 120.
constexpr int ScaleOne = 120;
// The scales a backend reports (24 to 960 dots per inch); the layer ignores any other.
constexpr int MinScale = 30, MaxScale = 1200;

// The length in device pixels of `logical` pixels at `scale`, rounded to the nearest: a buffer at
// scale n of a logical width w is (w * n + 60) / 120 pixels wide.
inline int ScaledLength(int logical, int scale) {
    return int((std::int64_t(logical) * scale + ScaleOne / 2) / ScaleOne);
}

// The client size last reported (or requested): a backend reports a Resize only when Changes says
// the size differs, which also records it.
struct TClientSize {
    int Width = 0, Height = 0;
    bool Changes(int width, int height) {
        if (width == Width && height == Height) return false;
        Width = width;
        Height = height;
        return true;
    }
};

// A plain 32-bit pixel buffer, 0x00RRGGBB, rows `Stride` pixels apart.
// The layer presents only pixels it has painted. Built with assertions, it keeps the ones it has
// not painted yet at UnpaintedPixel, whose top byte no colour has, so that a strict backend can
// see a presented area it left unpainted.
constexpr std::uint32_t UnpaintedPixel = 0xA5C0FFEEu;
struct TPixels {
    std::uint32_t* Data = nullptr;
    int Width = 0, Height = 0, Stride = 0;
};

// An image for the window's icon: Width x Height pixels, 0xAARRGGBB, rows packed.
struct TIconImage {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Argb;
};

// The classic sizeable frame at 100 %: 4-pixel borders and a 19-pixel title bar. The layer's
// window sizes are made of it, and a backend draws it where nothing else frames the window.
constexpr int ClassicBorder = 4, ClassicCaption = 19;

// A window is asked for by its outer size (frame included) and by the client size that a classic
// sizeable frame would leave of it. A backend whose system draws the frame (Windows) takes the
// outer size and reports the client size it got as a Resize; one whose frame belongs to a window
// manager (X11) takes the client size.
struct TWindowOptions {
    std::string Title;
    int Left = 0, Top = 0;                  // requested screen position of the frame's corner
    int OuterWidth = 0, OuterHeight = 0;    // requested size with the frame
    int ClientWidth = 0, ClientHeight = 0;  // requested size of the area the layer paints
    // Empty when there is none, or when it comes later through IWindow::SetIcon (as the layer's
    // does); a backend may take the program's own instead.
    TIconImage Icon;
};

// CaptureLost: the window no longer receives the mouse while buttons are held (another window
// took it); the layer lets go of every press it was following. DensityChanged: the display's
// scale (or the window's monitor) changed; the layer rescales and asks for its new size.
// AccessibleWanted: an assistive tool started reading the window; the layer offers its tree at
// once (IWindow::AccessibleChanged), whether or not anything changed.
enum class TEventKind {
    Empty,
    ButtonDown,
    ButtonUp,
    Motion,
    Wheel,
    Exposed,
    Resize,
    Close,
    CaptureLost,
    DensityChanged,
    AccessibleWanted
};

// The buttons that are presses. Their order is that of the held-button bits of TShiftState:
// ButtonBit(b) is ssLeft, ssRight or ssMiddle. Anything else a display calls a button (back,
// forward, ...) is Other; wheel notches are Wheel events, never buttons.
enum class TButton { Left, Right, Middle, Other };
inline unsigned ButtonBit(TButton b) { return b == TButton::Other ? 0u : ssLeft << unsigned(b); }

struct TEvent {
    TEventKind Kind = TEventKind::Empty;
    TButton Button = TButton::Left;  // ButtonDown, ButtonUp
    // The pointer in client pixels (ButtonDown/Up, Motion, Wheel), within -32768..32767 as X11
    // and Windows deliver them in 16 bits; a backend whose display gives more clamps to it. The
    // layer's arithmetic on them is defined for any int all the same.
    int X = 0, Y = 0;
    // The modifier keys held at the time of the event, as ssShift, ssCtrl and ssAlt of
    // TShiftState; no other bit is set.
    unsigned Modifiers = 0;
    // The display's timestamp in milliseconds, for double clicks. It wraps around at 2^32, so the
    // layer only ever takes differences of two stamps in unsigned arithmetic.
    std::uint32_t TimeMs = 0;
    int WheelX = 0, WheelY = 0;  // Wheel: notches, positive right and down
    TRect Area;                  // Exposed: the exposed client rectangle
    int Width = 0, Height = 0;   // Resize: the new client size
    int Scale = ScaleOne;        // DensityChanged: the new scale, in 120ths
};

// --- Accessibility -----------------------------------------------------------------------------

// What assistive tools (screen readers, test automation) may read of a window: a tree of plain
// data, the window itself first, then its controls. It is read-only: a backend publishes it the
// platform's way and takes no focus and offers no action through it.
enum class TAccessibleRole { Window, Panel };

struct TAccessibleNode {
    // The control's (the window's: its form's): stable for as long as the control lives, unique
    // in the process and never 0, so that a backend may name its objects by it.
    std::uint32_t Id = 0;
    int Parent = -1;            // index in TAccessibleTree::Nodes; -1 for the window
    std::vector<int> Children;  // indices, in stacking order: the bottom one first
    TAccessibleRole Role = TAccessibleRole::Panel;
    std::string Name;          // what a person calls it ("Top bar"); may be empty
    std::string Text;          // the text it shows
    std::string AutomationId;  // the control's name in the program, for automation tools
    TRect Bounds;              // in the window's client pixels (at its scale), unclipped
    bool Showing = false;      // some part of it lies inside the window's visible area
};

// Nodes[0] is the window (Parent -1, Bounds the client area); every other node comes after its
// parent. Name, Text and AutomationId are UTF-8 of at most MaxAccessibleText bytes with no
// malformed sequence, surrogate or NUL (D-Bus takes nothing else), and a tree holds at most
// MaxAccessibleNodes nodes (controls past that are left out), so that a dump of it is bounded.
constexpr std::size_t MaxAccessibleNodes = 4096, MaxAccessibleText = 1024;
struct TAccessibleTree {
    std::vector<TAccessibleNode> Nodes;
    const TAccessibleNode* Find(std::uint32_t id) const {
        for (const TAccessibleNode& n : Nodes)
            if (n.Id == id) return &n;
        return nullptr;
    }
};

// What changed in one node since the previous tree: bits of TAccessibleChangeBits. A node that is
// new or gone shows as a Children change of its parent (in the tree that has the parent).
enum TAccessibleChangeBits : unsigned {
    acName = 1,
    acText = 2,
    acBounds = 4,
    acChildren = 8,
    acShowing = 16,
};
struct TAccessibleChange {
    std::uint32_t Id = 0;
    unsigned What = 0;
    bool operator==(const TAccessibleChange&) const = default;
};

// A tree and what changed since the tree taken before it. The tree is immutable and may be read
// from any thread for as long as any holder keeps it.
struct TAccessibleUpdate {
    std::shared_ptr<const TAccessibleTree> Tree;
    std::vector<TAccessibleChange> Changes;
};

// The layer's side: Take builds the tree as it stands and the changes since the previous Take
// (none for the first: everything is new). It lives as long as the window it was given to, and is
// called on the thread that runs the window, during IWindow::AccessibleChanged or NextEvent only
// (when the layer is between events), so that a system that asks for the tree synchronously can
// be answered from inside NextEvent.
class IAccessibleSource {
public:
    virtual TAccessibleUpdate Take() = 0;

protected:
    ~IAccessibleSource() = default;
};

// Rules every window keeps:
// - Events are reported in the order the display delivered them. A backend filters what the layer
//   must not see: a Resize is reported only when the client size differs from the last size
//   reported (or requested), wheel notches are reported once (never as a release), and nothing is
//   reported for a window other than this one.
// - Close is reported when the user or the system asks the window to close and when the window
//   has been destroyed from outside; in the latter case the backend never uses the window again.
class IWindow {
public:
    virtual ~IWindow() = default;
    // Makes the window visible. Before this call the window is never on screen.
    virtual void Show() = 0;
    // Shows `area` (client pixels, already clipped to the buffer) of `pixels`. The pixels stay the
    // layer's: the backend may read them until its next call to Present or NextEvent returns, and
    // not after (a backend may queue the copy rather than make it at once). What was presented is
    // on screen by the time NextEvent starts to wait.
    virtual void Present(const TPixels& pixels, const TRect& area) = 0;
    // Where the layer paints its next frame of `width` x `height` client pixels when the backend
    // can show them from there without a copy: the client area of the window's next buffer,
    // holding what was presented last, valid until NextEvent is next called. Presenting an area
    // of them then copies nothing. Empty where the backend has no such memory: the layer paints
    // into its own. A window that offers it once offers it for every frame.
    virtual std::optional<TPixels> PaintTarget(int width, int height) {
        (void)width;
        (void)height;
        return std::nullopt;
    }
    // Fills `event` with the next event, waiting up to `timeoutMs` for one (0: not at all, -1:
    // for as long as it takes). Returns false when none came in time.
    virtual bool NextEvent(TEvent& event, int timeoutMs) = 0;
    // Asks for a new client size (after a change of density); the size the window gets is
    // reported as a Resize.
    virtual void SetClientSize(int width, int height) = 0;
    // Offers the window's icon once its first frame has been presented, so that decoding it does
    // not delay that frame. A backend whose window shows an icon calls `image` (once, before this
    // returns); one whose system takes the icon from elsewhere, or shows none, ignores it.
    virtual void SetIcon(const std::function<TIconImage()>& image) { (void)image; }
    // The layer calls this after it has handled events that may have changed the tree (before it
    // waits again), and after AccessibleWanted. A backend that publishes the tree calls
    // source.Take() in every call from the first after it reported AccessibleWanted on, so that
    // it misses no change; one that does not (the default) takes nothing, and then the layer
    // builds nothing. It returns without waiting for an assistive tool: they read the update,
    // on a thread of the backend's if it likes.
    virtual void AccessibleChanged(IAccessibleSource& source) { (void)source; }
};

class IPlatform {
public:
    virtual ~IPlatform() = default;
    virtual std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) = 0;
    // A monotonic clock in milliseconds, for the layer's timers.
    virtual std::uint64_t NowMs() = 0;
    // The system's double click: the longest time between the two presses, and how far apart
    // (on each axis, in pixels) they may be.
    virtual std::uint32_t DoubleClickMs() { return 500; }
    virtual int DoubleClickSlop() { return 2; }
    // The display's scale as the desktop sets it, in 120ths (ScaleOne is 100 %).
    virtual int Scale() { return ScaleOne; }
    // Runs the application's loop. `step` handles what has come (waiting for it through
    // NextEvent) and returns the milliseconds until the layer's next timer is due (-1: none), or
    // StopLoop once the application has ended. The default calls it until then. A system that
    // runs the loop itself and must not be blocked (a browser's page) returns at once instead, and
    // calls `step` from its own callbacks whenever an event has come and when the delay it last
    // returned has passed; its windows' NextEvent then never waits.
    static constexpr int StopLoop = -2;
    virtual void RunLoop(std::function<int()> step) {
        while (step() != StopLoop) {
        }
    }
};

// The name the program was started under, without a folder or an extension, for messages.
std::string ProgramName();

// A number that differs at each reading, also within one tick of the time of day, to seed the
// random numbers (vcl/System.h's Randomize): the time of day in nanoseconds plus a steady count.
std::uint64_t SeedClock();

// Reports an error to the user as the system's programs do (a line on standard error, or a
// message box); returns when the user has seen it, or at once.
void ReportError(const std::string& program, const std::string& message);
// Shows a text the user asked for on the command line (a usage, a version; an error in it when
// `error`) as the system's programs do: on standard output (standard error), or in a message box
// where a program has no console. `text` ends in a newline.
void ShowText(const std::string& program, const std::string& text, bool error);
// The arguments the program was started with, after its own name, as UTF-8.
std::vector<std::string> CommandLine();

// A resource that the system keeps in the program's file (Windows' resources); empty when the
// system has none of that name. The bytes live as long as the process.
struct TResourceBytes {
    const unsigned char* Data = nullptr;
    std::size_t Size = 0;
};
TResourceBytes SystemResource(const std::string& name);

// Connects to the display through the first of the program's backends that can reach one. Throws
// vcl::Exception with a one-line message naming each display tried when none can.
std::unique_ptr<IPlatform> OpenPlatform();

// --- Text --------------------------------------------------------------------------------------

// A font as the layer asks for it: a family name, the em in pixels, TFontStyle bits.
struct TFontRequest {
    std::string Name;
    int EmPixels = 11;
    unsigned Style = 0;
};

// A glyph's coverage: 8-bit alpha, Width x Height, rows packed. Left and Top place the mask's
// top-left corner from the pen position on the baseline (Top counts upward); Advance is in whole
// pixels. A character the face cannot draw may have an empty mask.
struct TGlyphMask {
    int Width = 0, Height = 0, Left = 0, Top = 0, Advance = 0;
    std::vector<std::uint8_t> Coverage;
};

// A face at one size. Ascent and Descent are whole pixels above and below the baseline.
class IFontFace {
public:
    virtual ~IFontFace() = default;
    virtual int Ascent() const = 0;
    virtual int Descent() const = 0;
    virtual TGlyphMask Glyph(char32_t ch) const = 0;
    // Where the face came from (a file, a system font's name), for messages and tests.
    virtual std::string Origin() const = 0;
};

// Rules a font source keeps: OpenFace may be called from any thread, also concurrently (the
// layer looks faces up in the background, through InBackground, where the source offers it); a
// face's Glyph is called only on the thread that paints. A face must not outlive its source; the
// source lives as long as the process.
class IFontSource {
public:
    virtual ~IFontSource() = default;
    // Starts `work` (which throws nothing, and looks up the face for `request`) on a thread of
    // its own, so that it overlaps what the caller does next, and returns what waits for it to
    // end: callable more than once, on the thread that started it. A source with no threads to
    // offer (a browser's page has one), or one that finds this face quicker than a thread starts
    // (a face it remembers), starts nothing and returns an empty function: the layer then looks
    // the face up on the painting thread when it first needs it.
    virtual std::function<void()> InBackground(const TFontRequest& request,
                                               std::function<void()> work) {
        (void)request;
        (void)work;
        return {};
    }
    // The face for `request`: the named family when the system has it, otherwise a sans-serif
    // substitute. Throws vcl::Exception when no face at all can be had.
    virtual std::unique_ptr<IFontFace> OpenFace(const TFontRequest& request) = 0;
    // The largest em, at most `cellHeight`, whose line (ascent + descent) fits in `cellHeight`.
    virtual int EmForCellHeight(const TFontRequest& request, int cellHeight) = 0;
};

// The program's font source; usable before OpenPlatform, from any thread.
IFontSource& FontSource();

}  // namespace vcl::platform
