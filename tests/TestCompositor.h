// A small compositor of the tests' own, on libwayland-server, for what no packaged compositor
// offers: a fractional preferred scale, xdg-decoration in either mode or none, several outputs
// whose scales change live and which can be unplugged, a seat that goes and comes back with a
// pointer, a keyboard whose keymap lies about its size, touch and a tablet's pen, pings, frame
// callbacks withheld, buffers held or released in any order, a wl_shm that refuses the format,
// storms of configures and protocol errors. It keeps every commit of the client's one toplevel with
// a copy of its buffer's pixels, so checks are pixel-exact, and it is strict where a real
// compositor would show a fault only on screen: each commit's damage must cover every pixel that
// changed since the previous buffer, each acknowledged configure is recorded with the size of the
// commit that followed it, each cursor is recorded with its hotspot and the tip of its image,
// and what xdg-shell and wl_surface forbid is recorded too.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct wl_display;
struct wl_resource;

namespace e2e {

// What xdg-decoration offers: no such global, or one that answers every request with this mode.
enum class TDecoration { NoGlobal, ServerSide, ClientSide };

// When the compositor lets go of a buffer: once the next one takes its place (as one that shows
// it does), at once (as one that copies shared memory does), or only when ReleaseHeld says.
enum class TRelease { WhenReplaced, AtOnce, Held };

// wl_seat's capabilities.
constexpr std::uint32_t SeatPointer = 1, SeatKeyboard = 2, SeatTouch = 4;

struct TCompositorOptions {
    int PreferredScale = 0;  // 120ths sent through wp_fractional_scale_v1; 0: no such global
    int OutputScale = 1;
    bool FrameCallbacks = true;   // false: frame callbacks are not answered (SetFrameCallbacks)
    std::size_t KeptCommits = 0;  // only the newest n commits are kept (0: all of them)
    std::vector<int> OutputScales =
        {};  // several outputs with these scales (empty: one of OutputScale)
    TDecoration Decoration = TDecoration::NoGlobal;
    std::uint32_t Seat = SeatPointer;  // the capabilities the seat announces
    int SeatVersion = 5;               // 8 for axis_value120
    TRelease Release = TRelease::WhenReplaced;
    // The keymap the keyboard sends (empty: a small one of its own that names Shift, Control and
    // Mod1), in a file of KeymapFileBytes (0: the text and its NUL; more: padded with spaces and
    // no NUL at all), announced as KeymapAnnouncedBytes long (0: the file's true size).
    std::string Keymap = {};
    std::size_t KeymapFileBytes = 0;
    std::uint32_t KeymapAnnouncedBytes = 0;
    bool RejectFormat = false;  // wl_shm refuses every buffer's format, on its pool
    bool Tablet = false;        // tablet-v2 with one tablet and one pen on the seat
};

// A commit of the toplevel's surface that carried a buffer.
struct TCommit {
    int Width = 0, Height = 0;          // the buffer
    int ViewWidth = 0, ViewHeight = 0;  // the viewport's destination (0: none)
    int BufferScale = 1;
    std::uint32_t Acked = 0;            // the last configure serial acknowledged before it
    std::vector<std::uint32_t> Pixels;  // 0x00RRGGBB
    // Pixels that differ from the previous commit's buffer (of the same size) and lie outside
    // this commit's damage, in buffer coordinates; the first of them at (MissX, MissY).
    int Undamaged = 0, MissX = -1, MissY = -1;
    std::uint32_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x] & 0xFFFFFF; }
};

// The first commit after an acknowledged configure, buffer or not: the configure's size and
// state, and the surface's logical size as that commit left it (the viewport's destination, else
// the buffer over its scale; 0 without a buffer).
struct TAckedCommit {
    std::uint32_t Serial = 0;
    int ConfiguredWidth = 0, ConfiguredHeight = 0;
    bool Maximized = false;
    int Width = 0, Height = 0;
    bool WithBuffer = false;  // the commit attached a new buffer
};

// A cursor the client set (wl_pointer.set_cursor, or a commit of its surface after that): its
// hotspot in surface (logical) pixels, its image's scale and size in buffer pixels, and the image's
// tip, the leftmost pixel of its topmost row that is at least half opaque (-1 without an image).
struct TCursor {
    int HotspotX = 0, HotspotY = 0;
    int Scale = 1, Width = 0, Height = 0;
    int TipX = -1, TipY = -1;
};

// One part of a pointer frame, sent as it is: wl_pointer.axis (Value in wl_fixed), axis_discrete
// or axis_value120.
struct TAxisPart {
    enum TKind { Axis, Discrete, Value120 } Kind = Axis;
    std::uint32_t Which = 0;  // 0 vertical, 1 horizontal
    std::int32_t Value = 0;
};

// The client area of a commit with the program's own frame at `scale`.
struct TShot;
TShot ClientOf(const TCommit& c, int scale);

// A request of the toplevel that asks the compositor to act.
struct TRequest {
    std::string Name;  // move, resize, set_maximized, unset_maximized, set_minimized, window_menu
    std::uint32_t Edges = 0;
    int X = 0, Y = 0;
};

class TTestCompositor {
public:
    explicit TTestCompositor(const TCompositorOptions& options = {});
    ~TTestCompositor();

    // The environment for a client: the private runtime folder and the socket's name.
    std::vector<std::string> Environment() const;
    const std::string& Socket() const { return socket_; }

    // What the client did, copied under the compositor's lock.
    std::vector<TCommit> Commits();
    std::vector<TAckedCommit> AckedCommits();
    std::vector<TCursor> Cursors();
    std::vector<TCursor> PenCursors();  // the pen's (zwp_tablet_tool_v2.set_cursor), the same way
    // The commits so far whose damage missed a changed pixel, kept or not (KeptCommits).
    int UndamagedCommits();
    // What the client did that xdg-shell or wl_surface forbid, each in a line, where a stricter
    // compositor would end it with a protocol error: an ack of a serial never sent or older than
    // one acknowledged, a buffer before the first configure is acknowledged, a buffer whose size
    // is no multiple of its scale.
    std::vector<std::string> Violations();
    std::vector<TRequest> Requests();
    std::string Title();
    std::string AppId();
    bool HasToplevel();
    int PointersBound();  // wl_seat.get_pointer requests, on every seat so far
    int KeyboardsBound();
    int TouchesBound();
    bool HasPen();  // the client has a tablet seat, and with it the pen
    // The mode the client last asked xdg-decoration for (0: none yet, else its enum's value).
    std::uint32_t DecorationAsked();

    // Events to the client. Configure returns the serial it sent.
    std::uint32_t Configure(int width, int height, bool maximized = false);
    // All of `sizes` at once, without a flush between them; the last serial.
    std::uint32_t Configures(const std::vector<std::pair<int, int>>& sizes);
    void Close();
    void SetPreferredScale(int scale);
    // A preferred scale and a configure together, without a flush between them, as a compositor
    // sends them when the window moves to an output of another scale; the configure's serial.
    std::uint32_t ScaleAndConfigure(int scale, int width, int height);
    // The pointer at surface position (x, y) (logical), a button pressed or released there.
    void PointerAt(double x, double y);
    void Button(std::uint32_t code, bool pressed, std::uint32_t timeMs);
    // The wheel: `value` along `axis` (wl_fixed units as a double), with `discrete` notches.
    void Axis(std::uint32_t axis, double value, std::int32_t discrete, std::uint32_t timeMs);
    // The parts as they are, then wl_pointer.frame when `frame`.
    void AxisParts(const std::vector<TAxisPart>& parts, std::uint32_t timeMs, bool frame = true);
    // The pointer leaves the surface (the next PointerAt enters it again).
    void Leave();
    // The newest configure serial the client has acknowledged.
    std::uint32_t Acked();
    // Posts protocol error `code` on the toplevel's xdg_surface.
    void ProtocolError(std::uint32_t code);

    // The surface enters or leaves output `index`; an output's scale changes (wl_output.scale,
    // and wl_output.done when `done`).
    void EnterOutput(int index);
    void LeaveOutput(int index);
    void SetOutputScale(int index, int scale, bool done = true);
    // Output `index`'s global goes, as when its screen is unplugged.
    void RemoveOutput(int index);

    // The seat's global goes (its objects stay, inert) or a new one is announced.
    void RemoveSeat();
    void AnnounceSeat();
    // The keyboard's focus and modifiers (wl_keyboard.enter, wl_keyboard.modifiers).
    void KeyboardEnter();
    void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked);
    // Touch points at surface positions (logical), each followed by wl_touch.frame.
    void TouchDown(std::int32_t id, double x, double y, std::uint32_t timeMs);
    void TouchMotion(std::int32_t id, double x, double y, std::uint32_t timeMs);
    void TouchUp(std::int32_t id, std::uint32_t timeMs);
    void TouchCancel();
    // The pen over the surface (logical; it comes into range first), its tip down or up, and out
    // of range, each followed by zwp_tablet_tool_v2.frame.
    void PenAt(double x, double y, std::uint32_t timeMs);
    void PenTip(bool down, std::uint32_t timeMs);
    void PenOut(std::uint32_t timeMs);

    // xdg_wm_base.ping; the serial sent, and the newest one answered.
    std::uint32_t Ping();
    std::uint32_t Ponged();

    // Frame callbacks withheld (a window not shown) or answered, those pending at once.
    void SetFrameCallbacks(bool answer);
    // How buffers are let go of from now on; ReleaseHeld lets go of those held, in commit order
    // or newest first.
    void SetRelease(TRelease release);
    void ReleaseHeld(bool newestFirst);

    // Waits until `done` holds (called under the lock) or `timeout` passes.
    template <class F>
    bool WaitFor(F done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (done()) return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    struct TState;

private:
    void Loop();
    std::unique_ptr<TState> state_;
    std::mutex mutex_;
    std::thread thread_;
    bool stop_ = false;
    std::string dir_, socket_;
};

}  // namespace e2e
