/*
 * Turns pointer, touch and tablet input into outcomes for the caller to carry out: an event for
 * the layer, an action on the own frame, or a cursor change. TPointer does the work; TTouch and
 * TPen each drive a TPointer of their own with BtnLeft. The side a press belongs to is settled
 * when it lands and kept in held_ or frameHeld_, which decide where its release goes. Wheel values
 * pile up until EndFrame, pen changes until TPen::Frame. Scale, Frame and the outer size must be
 * current beforehand, since hit tests read them.
 */
#include "vcl/platform/wayland/WaylandEvents.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vcl::platform::wayland {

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
    // Division truncates toward zero, so negative values are rounded down by hand. At scale 120,
    // -1 gives n = -120 and d = 30720, hence pixel -1; plain division would give 0, a point inside
    // the surface.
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

// No result of EdgesAt equals ~0, so CursorFor reports a change on every entry, even over the same
// edges as before.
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

// Only a press the layer saw yields CaptureLost; one on the frame is forgotten silently, as is a
// caption button waiting for its release.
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
            // pressedButton_ holds nothing but the three caption buttons, so what is neither close
            // nor maximise is minimise.
            out.Action = zone == TZone::CloseButton      ? TFrameAction::Close
                         : zone == TZone::MaximizeButton ? TFrameAction::ToggleMaximize
                                                         : TFrameAction::Minimize;
        }
        if (b == TButton::Left) pressedButton_.reset();
        return out;
    }
    // A press over the client gets here while a frame press is held. It is dropped without a bit
    // in held_, so its release is not reported either.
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
                // Unsigned subtraction stays right when the clock wraps. A completed pair clears
                // captionPressed_, so a third press starts anew: within 500 ms of each other,
                // presses at 1000, 1300 and 1600 give Move, ToggleMaximize, Move.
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

// Sums stay within 2^53 and the values added are int32 or such sums themselves, so the addition
// cannot overflow before the clamp.
void AddSaturating(std::int64_t& sum, std::int64_t value) {
    sum = std::clamp(sum + value, -SumLimit, SumLimit);
}

// The whole notches of `sum` in units of `notch`, within an int's range; what is left of a notch
// stays in `sum`.
int Notches(std::int64_t& sum, std::int64_t notch) {
    // The rest keeps its sign: -250 in units of 120 gives -2 and leaves -10. Notches beyond the
    // int range are dropped, not carried over.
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
        // One source counts per axis, since they describe the same movement and adding them would
        // scroll twice. Two frames of 60 in 120ths give 0, then 1.
        if (hasValue120_[a]) {
            AddSaturating(value120Rest_[a], value120_[a]);
            notches[a] = Notches(value120Rest_[a], 120);
        } else if (hasDiscrete_[a]) {
            notches[a] = Notches(discrete_[a], 1);
        } else {
            // Ten units are 2560 of the 3840 a notch needs: one such frame gives 0, a second gives
            // 1 and leaves 1280.
            AddSaturating(remainder_[a], continuous_[a]);
            notches[a] = Notches(remainder_[a], 15 * 256);  // 15 units of wl_fixed
        }
        continuous_[a] = discrete_[a] = value120_[a] = 0;
        hasDiscrete_[a] = hasValue120_[a] = false;
    }
    hasAxis_ = false;
    // Tested after the notches are taken out, so those turned over the frame are discarded rather
    // than delivered later over the client.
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

// --- Touch and pen ------------------------------------------------------------------------------

TPointerOutcome TTouch::Owned(TPointerOutcome out) {
    // Forgetting the finger on a move or resize lets the next Down start a press, though no up
    // came.
    out.CursorChanged = false;
    if (out.Action == TFrameAction::Move || out.Action == TFrameAction::Resize) active_.reset();
    return out;
}

TPointerOutcome TTouch::Down(std::uint32_t timeMs, std::int32_t id, std::int32_t fx,
                             std::int32_t fy) {
    if (active_) return {};
    active_ = id;
    Finger.Enter(fx, fy);
    return Owned(Finger.Button(timeMs, BtnLeft, true));
}

TPointerOutcome TTouch::Motion(std::uint32_t timeMs, std::int32_t id, std::int32_t fx,
                               std::int32_t fy) {
    // An empty active_ differs from every id, so motion with no finger down is dropped too.
    if (active_ != id) return {};
    return Owned(Finger.Motion(timeMs, fx, fy));
}

TPointerOutcome TTouch::Up(std::uint32_t timeMs, std::int32_t id) {
    if (active_ != id) return {};
    // An up carries no position: the release is judged where the last motion left the finger.
    TPointerOutcome out = Owned(Finger.Button(timeMs, BtnLeft, false));
    Finger.Leave();  // nothing is held any more: no loss to report
    active_.reset();
    return out;
}

TPointerOutcome TTouch::Cancel() {
    if (!active_) return {};
    active_.reset();
    return Owned(Finger.Leave());
}

void TPen::Motion(std::int32_t fx, std::int32_t fy) {
    fx_ = fx;
    fy_ = fy;
    moved_ = true;
}

std::vector<TPointerOutcome> TPen::Frame(std::uint32_t timeMs) {
    std::vector<TPointerOutcome> out;
    auto add = [&](TPointerOutcome o) {
        if (o.Event || o.Action != TFrameAction::NoAction || o.CursorChanged) out.push_back(o);
    };
    // Entry waits for a motion, as no position is known before it; a tip change in an earlier
    // frame is dropped by the reset below.
    if (in_ && !entered_ && moved_) {
        entered_ = true;
        add(Tip.Enter(fx_, fy_));
    } else if (entered_ && moved_) {
        add(Tip.Motion(timeMs, fx_, fy_));
    }
    if (entered_ && down_) add(Tip.Button(timeMs, BtnLeft, true));
    if (entered_ && up_) add(Tip.Button(timeMs, BtnLeft, false));
    moved_ = down_ = up_ = false;
    return out;
}

TPointerOutcome TPen::OutOfRange() {
    // With in_ cleared, the tool needs InRange and a new motion before it yields anything again.
    in_ = entered_ = moved_ = down_ = up_ = false;
    TPointerOutcome out = Tip.Leave();
    out.CursorChanged = false;
    return out;
}

std::uint32_t KeymapBytes(std::uint32_t announced, long long fileSize) {
    // Compared as long long, which holds every uint32 value: 4096 bytes announced for a file of
    // 4000 give 0.
    return announced > 0 && fileSize >= 0 && announced <= fileSize ? announced : 0;
}

}  // namespace vcl::platform::wayland
