#include "vcl/platform/wayland/WaylandEvents.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vcl::platform::wayland {

std::string DisplayName(const char* waylandDisplay, const char* runtimeDir) {
    if (waylandDisplay && *waylandDisplay) return waylandDisplay;
    if (!runtimeDir || !*runtimeDir) return "";
    struct stat st {};
    const std::string socket = std::string(runtimeDir) + "/wayland-0";
    return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? "wayland-0" : "";
}

// --- The frame ---------------------------------------------------------------------------------

TFrame TFrame::At(int scale, bool own) {
    if (!own) return {false, scale};
    return {true, scale, ScaledLength(4, scale), ScaledLength(19, scale)};
}

// At 100 % a button is 16 x 14, two pixels below the caption's top; the close button stands two
// pixels from the border, maximise two pixels left of it and minimise right beside maximise.
TRect TFrame::Button(TZone which, int outerWidth) const {
    if (!Own || (which != TZone::CloseButton && which != TZone::MaximizeButton &&
                 which != TZone::MinimizeButton))
        return {};
    const int w = ScaledLength(16, Scale), h = ScaledLength(14, Scale);
    const int gap = ScaledLength(2, Scale);
    const int top = Border + gap;
    int right = outerWidth - Border - gap;
    if (which != TZone::CloseButton) right -= w + gap;
    if (which == TZone::MinimizeButton) right -= w;
    return {right - w, top, right, top + h};
}

TZone TFrame::HitTest(TPoint p, int outerWidth, int outerHeight) const {
    if (!Own) return TZone::Client;
    if (EdgesAt(p, outerWidth, outerHeight) != EdgeNone) return TZone::Border;
    for (TZone b : {TZone::CloseButton, TZone::MaximizeButton, TZone::MinimizeButton})
        if (Button(b, outerWidth).Contains(p)) return b;
    return p.Y < Border + Caption ? TZone::Caption : TZone::Client;
}

std::uint32_t TFrame::EdgesAt(TPoint p, int outerWidth, int outerHeight) const {
    if (!Own) return EdgeNone;
    const bool left = p.X < Border, right = p.X >= outerWidth - Border;
    const bool top = p.Y < Border, bottom = p.Y >= outerHeight - Border;
    if (!left && !right && !top && !bottom) return EdgeNone;
    const int grip = Border + Caption;
    std::uint32_t edges = 0;
    if (left || ((top || bottom) && p.X < grip)) edges |= EdgeLeft;
    if (right || ((top || bottom) && p.X >= outerWidth - grip)) edges |= EdgeRight;
    if (top || ((left || right) && p.Y < grip)) edges |= EdgeTop;
    if (bottom || ((left || right) && p.Y >= outerHeight - grip)) edges |= EdgeBottom;
    return edges;
}

const char* CursorName(std::uint32_t edges) {
    switch (edges) {
        case EdgeTop: return "top_side";
        case EdgeBottom: return "bottom_side";
        case EdgeLeft: return "left_side";
        case EdgeRight: return "right_side";
        case EdgeTop | EdgeLeft: return "top_left_corner";
        case EdgeTop | EdgeRight: return "top_right_corner";
        case EdgeBottom | EdgeLeft: return "bottom_left_corner";
        case EdgeBottom | EdgeRight: return "bottom_right_corner";
        default: return "left_ptr";
    }
}

unsigned ModifiersOf(std::uint32_t mask, const TModifierMasks& masks) {
    unsigned m = 0;
    if (mask & masks.Shift) m |= ssShift;
    if (mask & masks.Control) m |= ssCtrl;
    if (mask & masks.Alt) m |= ssAlt;
    return m;
}

// --- The pointer -------------------------------------------------------------------------------

namespace {
// floor(fixed / 256 * scale / 120), for negative positions too (a grab drags outside).
int DeviceOf(std::int32_t fixed, int scale) {
    const std::int64_t n = std::int64_t(fixed) * scale, d = 256 * ScaleOne;
    return int(n >= 0 ? n / d : -((-n + d - 1) / d));
}

TButton ButtonOf(std::uint32_t code) {
    switch (code) {
        case BtnLeft: return TButton::Left;
        case BtnRight: return TButton::Right;
        case BtnMiddle: return TButton::Middle;
        default: return TButton::Other;
    }
}
}  // namespace

TPoint TPointer::Device() const { return {DeviceOf(fx_, Scale), DeviceOf(fy_, Scale)}; }

TPoint TPointer::Client() const { return Device() - Frame.ClientOrigin(); }

TEvent TPointer::PointerEvent(TEventKind kind, std::uint32_t timeMs) const {
    TEvent e;
    e.Kind = kind;
    const TPoint c = Client();
    e.X = c.X;
    e.Y = c.Y;
    e.TimeMs = timeMs;
    e.Modifiers = Modifiers;
    return e;
}

bool TPointer::CursorFor(TPoint device) {
    std::uint32_t edges = Frame.EdgesAt(device, OuterWidth, OuterHeight);
    if (edges == edges_) return false;
    edges_ = edges;
    return true;
}

TPointerOutcome TPointer::Enter(std::int32_t fx, std::int32_t fy) {
    inside_ = true;
    fx_ = fx;
    fy_ = fy;
    edges_ = ~0u;  // the compositor forgets the cursor between leave and enter
    TPointerOutcome out;
    out.CursorChanged = CursorFor(Device());
    out.Edges = edges_;
    return out;
}

TPointerOutcome TPointer::Leave() {
    inside_ = false;
    frameHeld_ = 0;
    pressedButton_.reset();
    TPointerOutcome out;
    if (held_) {
        held_ = 0;
        TEvent e;
        e.Kind = TEventKind::CaptureLost;
        out.Event = e;
    }
    return out;
}

TPointerOutcome TPointer::Motion(std::uint32_t timeMs, std::int32_t fx, std::int32_t fy) {
    fx_ = fx;
    fy_ = fy;
    TPointerOutcome out;
    const TPoint d = Device();
    if (!held_ && !frameHeld_) {
        out.CursorChanged = CursorFor(d);
        out.Edges = edges_;
    }
    // The client sees motion over its own area and, while it holds a press, anywhere.
    if (held_ || (!frameHeld_ && Frame.HitTest(d, OuterWidth, OuterHeight) == TZone::Client))
        out.Event = PointerEvent(TEventKind::Motion, timeMs);
    return out;
}

TPointerOutcome TPointer::Button(std::uint32_t timeMs, std::uint32_t code, bool pressed) {
    TPointerOutcome out;
    const TButton b = ButtonOf(code);
    const std::uint64_t bit = code >= BtnLeft && code < BtnLeft + 64 ? 1ull << (code - BtnLeft) : 0;
    const TPoint d = Device();
    const TZone zone = Frame.HitTest(d, OuterWidth, OuterHeight);
    // A press belongs to the client when it lands there, or when the client already holds one;
    // a release when the client had its press.
    if (pressed ? held_ || (!frameHeld_ && zone == TZone::Client) : (held_ & bit) != 0) {
        if (pressed)
            held_ |= bit;
        else
            held_ &= ~bit;
        TEvent e = PointerEvent(pressed ? TEventKind::ButtonDown : TEventKind::ButtonUp, timeMs);
        e.Button = b;
        out.Event = e;
        return out;
    }
    if (!pressed) {
        frameHeld_ &= ~bit;
        // A caption button acts when it is released over itself.
        if (b == TButton::Left && pressedButton_ && *pressedButton_ == zone) {
            out.Action = zone == TZone::CloseButton      ? TFrameAction::Close
                         : zone == TZone::MaximizeButton ? TFrameAction::ToggleMaximize
                                                         : TFrameAction::Minimize;
        }
        if (b == TButton::Left) pressedButton_.reset();
        return out;
    }
    if (zone == TZone::Client || b == TButton::Other) return out;
    frameHeld_ |= bit;
    switch (zone) {
        case TZone::Border:
            if (b == TButton::Left) {
                out.Action = TFrameAction::Resize;
                out.Edges = Frame.EdgesAt(d, OuterWidth, OuterHeight);
            }
            break;
        case TZone::Caption:
            if (b == TButton::Right) {
                out.Action = TFrameAction::WindowMenu;
                out.At = {DeviceOf(fx_, ScaleOne), DeviceOf(fy_, ScaleOne)};
            } else if (b == TButton::Left) {
                const bool twice = captionPressed_ && timeMs - lastCaptionPress_ <= DoubleClickMs;
                captionPressed_ = !twice;
                lastCaptionPress_ = timeMs;
                out.Action = twice ? TFrameAction::ToggleMaximize : TFrameAction::Move;
            }
            break;
        default:
            if (b == TButton::Left) pressedButton_ = zone;
            break;
    }
    // A move or resize hands the pointer to the compositor, which sends no release.
    if (out.Action == TFrameAction::Move || out.Action == TFrameAction::Resize) frameHeld_ = 0;
    return out;
}

namespace {
// Far beyond any wheel, far below the 64-bit limit: sums saturate here.
constexpr std::int64_t SumLimit = std::int64_t(1) << 53;

void AddSaturating(std::int64_t& sum, std::int64_t value) {
    sum = std::clamp(sum + value, -SumLimit, SumLimit);
}

// The whole notches of `sum` in units of `notch`, within an int's range; what is left of a notch
// stays in `sum`.
int Notches(std::int64_t& sum, std::int64_t notch) {
    const std::int64_t whole = sum / notch;
    sum -= whole * notch;
    return int(std::clamp<std::int64_t>(whole, -INT_MAX, INT_MAX));
}
}  // namespace

void TPointer::Axis(std::uint32_t timeMs, std::uint32_t axis, std::int32_t value) {
    if (axis > 1) return;
    axisTime_ = timeMs;
    AddSaturating(continuous_[axis], value);
    hasAxis_ = true;
}

void TPointer::AxisDiscrete(std::uint32_t axis, std::int32_t steps) {
    if (axis > 1) return;
    AddSaturating(discrete_[axis], steps);
    hasDiscrete_[axis] = hasAxis_ = true;
}

void TPointer::AxisValue120(std::uint32_t axis, std::int32_t value120) {
    if (axis > 1) return;
    AddSaturating(value120_[axis], value120);
    hasValue120_[axis] = hasAxis_ = true;
}

TPointerOutcome TPointer::EndFrame() {
    TPointerOutcome out;
    if (!hasAxis_) return out;
    int notches[2] = {};
    for (int a = 0; a < 2; ++a) {
        if (hasValue120_[a]) {
            AddSaturating(value120Rest_[a], value120_[a]);
            notches[a] = Notches(value120Rest_[a], 120);
        } else if (hasDiscrete_[a]) {
            notches[a] = Notches(discrete_[a], 1);
        } else {
            AddSaturating(remainder_[a], continuous_[a]);
            notches[a] = Notches(remainder_[a], 15 * 256);  // 15 units of wl_fixed
        }
        continuous_[a] = discrete_[a] = value120_[a] = 0;
        hasDiscrete_[a] = hasValue120_[a] = false;
    }
    hasAxis_ = false;
    const bool overClient =
        held_ || Frame.HitTest(Device(), OuterWidth, OuterHeight) == TZone::Client;
    if ((notches[0] || notches[1]) && inside_ && overClient) {
        TEvent e = PointerEvent(TEventKind::Wheel, axisTime_);
        e.WheelY = notches[0];  // axis 0 is vertical scroll, positive down
        e.WheelX = notches[1];
        out.Event = e;
    }
    return out;
}

// --- The size ----------------------------------------------------------------------------------

// The buffer of L logical pixels is round(L * scale / 120), halves away from zero: the smallest
// L with L * scale / 120 >= device - 1/2, i.e. L * 2 * scale >= (2 * device - 1) * 120.
int LogicalHolding(std::int64_t device, int scale) {
    const std::int64_t n = (2 * device - 1) * ScaleOne, d = 2 * std::int64_t(scale);
    return int(std::max<std::int64_t>(1, (n + d - 1) / d));
}

int TWindowSize::Held(int logical, int frame) const {
    const int least = LogicalHolding(std::int64_t(frame) + 1, Scale);
    const int most = int(std::int64_t(MaxBufferLength) * ScaleOne / Scale);
    return std::clamp(logical, least, std::max(least, most));
}

void TWindowSize::RequestClient(int clientWidth, int clientHeight) {
    OwnWidth = Width =
        Held(LogicalHolding(std::int64_t(clientWidth) + Frame.Width(), Scale), Frame.Width());
    OwnHeight = Height =
        Held(LogicalHolding(std::int64_t(clientHeight) + Frame.Height(), Scale), Frame.Height());
}

void TWindowSize::Configure(int width, int height) {
    Width = Held(width > 0 ? width : OwnWidth, Frame.Width());
    Height = Held(height > 0 ? height : OwnHeight, Frame.Height());
}

}  // namespace vcl::platform::wayland
