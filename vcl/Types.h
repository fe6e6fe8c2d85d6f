// Basic types shared by the whole layer: rectangles, colours, mouse and notification events.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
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

// A half-open rectangle: Left and Top are inside, Right and Bottom are the first pixels outside.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    long Area() const { return IsEmpty() ? 0 : long(Width()) * Height(); }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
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

constexpr TColor RGB(int r, int g, int b) { return TColor(r) << 16 | TColor(g) << 8 | TColor(b); }
constexpr int GetRValue(TColor c) { return int(c >> 16 & 0xff); }
constexpr int GetGValue(TColor c) { return int(c >> 8 & 0xff); }
constexpr int GetBValue(TColor c) { return int(c & 0xff); }

// Named colours. The system colours are fixed here, in one place, for every backend.
constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clBtnFace = RGB(240, 240, 240);
constexpr TColor clBtnHighlight = RGB(255, 255, 255);
constexpr TColor clBtnShadow = RGB(160, 160, 160);
constexpr TColor clWindowText = RGB(0, 0, 0);
constexpr TColor cl3DLight = RGB(227, 227, 227);
constexpr TColor cl3DDkShadow = RGB(105, 105, 105);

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
