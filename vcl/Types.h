// Basic types shared by the whole layer: rectangles, colours, mouse and notification events.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

// Layer errors carry a message meant for the user; the application reports them as they stand.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// std::lround's rounding (halves away from zero) without the maths library, which a program
// that needs nothing else of it then does not load. Outside long's range, and for NaN, it gives
// what x86's lround gives: LONG_MIN.
inline long RoundHalfAway(double x) {
    constexpr long lowest = std::numeric_limits<long>::min(),
                   highest = std::numeric_limits<long>::max();
    constexpr double bound = -static_cast<double>(lowest);  // a power of two: exact
    if (!(x >= -bound && x < bound)) return lowest;
    long i = static_cast<long>(x);  // towards zero; x - i is exact
    const double rest = x - static_cast<double>(i);
    if (rest >= 0.5) return i < highest ? i + 1 : lowest;
    if (rest <= -0.5) return i - 1;  // i > lowest: a rest of -0.5 or less leaves room below
    return i;
}

// A point in pixels.
struct TPoint {
    int X = 0, Y = 0;
    TPoint operator-(const TPoint& o) const { return {X - o.X, Y - o.Y}; }
    TPoint operator+(const TPoint& o) const { return {X + o.X, Y + o.Y}; }
    bool operator==(const TPoint&) const = default;
};

// A half-open rectangle: Left and Top are inside, Right and Bottom are the first pixels outside.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    long Area() const { return IsEmpty() ? 0 : long(Width()) * Height(); }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool Contains(TPoint p) const { return Contains(p.X, p.Y); }
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    TRect Offset(TPoint d) const { return Offset(d.X, d.Y); }
    TRect Intersect(const TRect& o) const {
        return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
                std::min(Bottom, o.Bottom)};
    }
    // The smallest rectangle holding both; an empty operand adds nothing.
    TRect Union(const TRect& o) const {
        if (IsEmpty()) return o;
        if (o.IsEmpty()) return *this;
        return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
                std::max(Bottom, o.Bottom)};
    }
    bool operator==(const TRect&) const = default;
};

inline TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// 0x00RRGGBB, the layout of the framebuffer's pixels.
using TColor = std::uint32_t;

constexpr TColor ColorOf(int r, int g, int b) {
    return TColor(r) << 16 | TColor(g) << 8 | TColor(b);
}
constexpr int RedOf(TColor c) { return int(c >> 16 & 0xff); }
constexpr int GreenOf(TColor c) { return int(c >> 8 & 0xff); }
constexpr int BlueOf(TColor c) { return int(c & 0xff); }

// Named colours. The system colours are fixed here, in one place, for every backend.
constexpr TColor clBlack = ColorOf(0, 0, 0);
constexpr TColor clWhite = ColorOf(255, 255, 255);
constexpr TColor clRed = ColorOf(255, 0, 0);
constexpr TColor clLime = ColorOf(0, 255, 0);
constexpr TColor clGray = ColorOf(128, 128, 128);
constexpr TColor clBtnFace = ColorOf(240, 240, 240);
constexpr TColor clBtnHighlight = ColorOf(255, 255, 255);
constexpr TColor clBtnShadow = ColorOf(160, 160, 160);
constexpr TColor clWindowText = ColorOf(0, 0, 0);
constexpr TColor cl3DLight = ColorOf(227, 227, 227);
constexpr TColor cl3DDkShadow = ColorOf(105, 105, 105);

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;

enum TShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};

// A set of TShiftFlag values.
class TShiftState {
public:
    TShiftState() = default;
    TShiftState(unsigned bits) : bits_(bits) {}
    bool Contains(TShiftFlag f) const { return (bits_ & f) != 0; }
    unsigned Bits() const { return bits_; }
    bool operator==(const TShiftState&) const = default;

private:
    unsigned bits_ = 0;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

}  // namespace vcl
