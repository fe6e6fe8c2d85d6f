/*
 * Turns the page's pointer and wheel input into the layer's events, and the layer's pixels and
 * accessible nodes into RGBA bytes and JSON. Positions come in as CSS pixels and leave as device
 * pixels through a scale in 120ths; lengths for the page go the other way. What must outlast one
 * call lives in the caller's TPointerState, the wheel's unspent fractions and the touch or pen
 * pointer being followed, so input has to pass through the same state in the order it came.
 */
#include "vcl/platform/web/WebEvents.h"

#include <algorithm>
#include <cmath>

#include "vcl/platform/AccessibleQueries.h"

namespace vcl::platform::web {

namespace {

// Rounds down, not towards zero, so that -0.5 gives -1 and stays outside the left or top edge;
// 10.5 at scale 180 gives 15. The limits keep the conversion to int defined.
int ToDevice(double css, int scale) {
    double device = std::floor(css * scale / ScaleOne);
    if (!(device >= -32768)) return -32768;  // NaN too
    return device > 32767 ? 32767 : int(device);
}

TButton MouseButton(int domButton) {
    switch (domButton) {
        case 0: return TButton::Left;
        case 1: return TButton::Middle;
        case 2: return TButton::Right;
        default: return TButton::Other;
    }
}

// The DOM's bit in `buttons` of a button that changed: main 1, secondary 2, auxiliary 4, back 8,
// forward 16.
unsigned ButtonsBit(int domButton) {
    switch (domButton) {
        case 1: return 4;
        case 2: return 2;
        default: return domButton >= 0 && domButton < 31 ? 1u << domButton : 0u;
    }
}

// Whole notches of `delta` added to `rest`, the remainder kept there.
int Notches(double delta, int mode, double& rest) {
    // A NaN or an infinity added to the rest would stay there and spoil later turns of the wheel.
    if (!std::isfinite(delta)) return 0;
    const double unit = mode == 0 ? PixelsPerNotch : mode == 1 ? LinesPerNotch : 1;
    // With 0.4 left over, a further 0.7 of a notch gives one notch and leaves 0.1.
    rest += delta / unit;
    double whole = std::trunc(rest);
    whole = std::clamp(whole, -1000.0, 1000.0);
    rest -= whole;
    if (std::fabs(rest) >= 1) rest = 0;  // what the clamp left out is dropped
    return int(whole);
}

}  // namespace

// False means there is nothing to deliver, though `e` has been overwritten and the state may have
// moved on.
bool TranslateInput(const TPointerInput& in, TPointerState& state, int scale, TEvent& e) {
    e = TEvent{};
    e.X = ToDevice(in.X, scale);
    e.Y = ToDevice(in.Y, scale);
    e.Modifiers = (in.Shift ? ssShift : 0u) | (in.Ctrl ? ssCtrl : 0u) | (in.Alt ? ssAlt : 0u);
    // By way of 64 bits, a time past 2^32 ms wraps round.
    e.TimeMs = std::uint32_t(std::uint64_t(in.TimeMs >= 0 ? in.TimeMs : 0));
    if (in.Kind == TInputKind::Wheel) {
        e.Kind = TEventKind::Wheel;
        e.WheelX = Notches(in.DeltaX, in.DeltaMode, state.WheelRestX);
        e.WheelY = Notches(in.DeltaY, in.DeltaMode, state.WheelRestY);
        // Less than a notch makes no event, but its fraction is already kept in the state.
        return e.WheelX != 0 || e.WheelY != 0;
    }
    if (in.Type == TPointerType::Mouse) {
        switch (in.Kind) {
            case TInputKind::Down: e.Kind = TEventKind::ButtonDown; break;
            case TInputKind::Up: e.Kind = TEventKind::ButtonUp; break;
            case TInputKind::Cancel: e.Kind = TEventKind::CaptureLost; return true;
            default:
                if (in.Button < 0) {
                    e.Kind = TEventKind::Motion;
                    return true;
                }
                // A button changed while another is held arrives as a move: right pressed with
                // left down has button 2 and buttons 3, whose bit 2 is set, so it is a press.
                e.Kind = (in.Buttons & ButtonsBit(in.Button)) ? TEventKind::ButtonDown
                                                              : TEventKind::ButtonUp;
                break;
        }
        if (in.Button < 0) return false;
        e.Button = MouseButton(in.Button);
        return true;
    }
    // A touch or a pen: its first pointer is the left button.
    if (in.Kind == TInputKind::Down) {
        // Further fingers are ignored until the followed one ends; -1 means none is followed.
        if (state.ActivePointer != -1) return false;
        state.ActivePointer = in.PointerId;
        e.Kind = TEventKind::ButtonDown;
        return true;
    }
    // Also drops a pen's hovering, which has no press before it.
    if (in.PointerId != state.ActivePointer || state.ActivePointer == -1) return false;
    switch (in.Kind) {
        case TInputKind::Move:
            if (in.Button >= 0) return false;  // a pen's barrel button is not a press
            e.Kind = TEventKind::Motion;
            return true;
        case TInputKind::Up: e.Kind = TEventKind::ButtonUp; break;
        default: e.Kind = TEventKind::CaptureLost; break;
    }
    state.ActivePointer = -1;
    return true;
}

// A ratio of 1.5 gives 180. The result is at least 1, so CssLength can divide by it.
int ScaleForRatio(double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) return ScaleOne;
    double scale = std::round(ratio * ScaleOne);
    return scale > 1e6 ? 1000000 : std::max(1, int(scale));
}

double CssLength(int device, int scale) { return double(device) * ScaleOne / scale; }

// Packs the rows without the source's stride and makes each pixel opaque, whatever its top byte
// holds. The area is not clipped: it must lie within `pixels`.
void ToRgba(const TPixels& pixels, const TRect& area, std::vector<std::uint8_t>& rgba) {
    const int w = std::max(0, area.Width()), h = std::max(0, area.Height());
    rgba.resize(std::size_t(w) * h * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row =
            pixels.Data + std::size_t(area.Top + y) * pixels.Stride + area.Left;
        for (int x = 0; x < w; ++x, out += 4) {
            const std::uint32_t p = row[x];
            out[0] = std::uint8_t(p >> 16);
            out[1] = std::uint8_t(p >> 8);
            out[2] = std::uint8_t(p);
            out[3] = 255;
        }
    }
}

namespace {

void AppendJsonString(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// A length in CSS pixels to a thousandth, the zeros after its point left out: 246, 8.667, -0.5.
void AppendNumber(std::string& out, double v) {
    long long thousandths = std::llround(std::clamp(v, -1e12, 1e12) * 1000);
    // The sign is written apart because -500 / 1000 is 0, which would lose it.
    if (thousandths < 0) {
        out += '-';
        thousandths = -thousandths;
    }
    out += std::to_string(thousandths / 1000);
    int fraction = int(thousandths % 1000);
    if (fraction == 0) return;
    out += '.';
    // Stops once nothing is left but keeps leading zeros: 50 thousandths give .05.
    for (int digit = 100; fraction; digit /= 10) {
        out += char('0' + fraction / digit);
        fraction %= digit;
    }
}

}  // namespace

std::string AriaJson(const TAccessibleTree& tree, int scale) {
    std::string out = "[";
    for (int i = 0; i < int(tree.Nodes.size()); ++i) {
        const TAccessibleNode& n = tree.Nodes[i];
        // A parent that is no node of the tree is written as 0.
        const std::uint32_t parent = IsNode(tree, n.Parent) ? tree.Nodes[n.Parent].Id : 0;
        const TRect box = BoundsIn(tree, i, TAccessibleFrame::Parent, {0, 0});
        if (out.size() > 1) out += ',';
        out += "{\"id\":" + std::to_string(n.Id);
        out += ",\"parent\":" + std::to_string(parent);
        out += n.Role == TAccessibleRole::Window ? ",\"role\":\"region\"" : ",\"role\":\"group\"";
        out += ",\"name\":";
        AppendJsonString(out, n.Name);
        out += ",\"text\":";
        AppendJsonString(out, n.Text);
        const double fields[] = {CssLength(box.Left, scale), CssLength(box.Top, scale),
                                 CssLength(box.Width(), scale), CssLength(box.Height(), scale)};
        const char* names[] = {",\"left\":", ",\"top\":", ",\"width\":", ",\"height\":"};
        for (int k = 0; k < 4; ++k) {
            out += names[k];
            AppendNumber(out, fields[k]);
        }
        out += '}';
    }
    return out + "]";
}

}  // namespace vcl::platform::web
