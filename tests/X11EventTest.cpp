// The X11 backend's event translation on events made by hand: buttons 1 to 7 and beyond, each
// modifier, resizes, the close message and a destroy.
#include <gtest/gtest.h>

#include "vcl/platform/x11/X11Events.h"
#include "vcl/platform/x11/X11Pixels.h"

namespace {

using namespace vcl;
using namespace vcl::platform;

constexpr Window ours = 0x400001;

x11::TWindowState State() { return {ours, 246, 248, 101, 102}; }

XEvent ButtonEvent(int type, unsigned button, unsigned state = 0) {
    XEvent xe{};
    xe.xbutton.type = type;
    xe.xbutton.window = ours;
    xe.xbutton.button = button;
    xe.xbutton.state = state;
    xe.xbutton.x = 30;
    xe.xbutton.y = 40;
    xe.xbutton.time = 123456;
    return xe;
}

TEST(X11Events, Buttons) {
    struct {
        unsigned Button;
        TEventKind Kind;
        TButton Expected;
        int WheelX, WheelY;
    } cases[] = {
        {1, TEventKind::ButtonDown, TButton::Left, 0, 0},
        {2, TEventKind::ButtonDown, TButton::Middle, 0, 0},
        {3, TEventKind::ButtonDown, TButton::Right, 0, 0},
        {4, TEventKind::Wheel, TButton::Left, 0, -1},
        {5, TEventKind::Wheel, TButton::Left, 0, 1},
        {6, TEventKind::Wheel, TButton::Left, -1, 0},
        {7, TEventKind::Wheel, TButton::Left, 1, 0},
        {8, TEventKind::ButtonDown, TButton::Other, 0, 0},
        {9, TEventKind::ButtonDown, TButton::Other, 0, 0},
    };
    for (const auto& c : cases) {
        x11::TWindowState w = State();
        TEvent e;
        ASSERT_TRUE(x11::TranslateEvent(ButtonEvent(ButtonPress, c.Button), w, e)) << c.Button;
        EXPECT_EQ(e.Kind, c.Kind) << c.Button;
        EXPECT_EQ(e.X, 30);
        EXPECT_EQ(e.Y, 40);
        EXPECT_EQ(e.TimeMs, 123456u);
        if (c.Kind == TEventKind::Wheel) {
            EXPECT_EQ(e.WheelX, c.WheelX) << c.Button;
            EXPECT_EQ(e.WheelY, c.WheelY) << c.Button;
            // A notch is one event: its release is not reported.
            EXPECT_FALSE(x11::TranslateEvent(ButtonEvent(ButtonRelease, c.Button), w, e));
        } else {
            EXPECT_EQ(e.Button, c.Expected) << c.Button;
            ASSERT_TRUE(x11::TranslateEvent(ButtonEvent(ButtonRelease, c.Button), w, e));
            EXPECT_EQ(e.Kind, TEventKind::ButtonUp);
            EXPECT_EQ(e.Button, c.Expected) << c.Button;
        }
    }
}

TEST(X11Events, Modifiers) {
    struct {
        unsigned State, Expected;
    } cases[] = {
        {0, 0},
        {ShiftMask, ssShift},
        {ControlMask, ssCtrl},
        {Mod1Mask, ssAlt},
        {ShiftMask | ControlMask | Mod1Mask, ssShift | ssCtrl | ssAlt},
        {LockMask | Mod2Mask | Button1Mask, 0},  // caps and num lock, held buttons: no modifier
    };
    for (const auto& c : cases) {
        x11::TWindowState w = State();
        TEvent e;
        ASSERT_TRUE(x11::TranslateEvent(ButtonEvent(ButtonPress, 1, c.State), w, e));
        EXPECT_EQ(e.Modifiers, c.Expected) << std::hex << c.State;
        XEvent motion{};
        motion.xmotion.type = MotionNotify;
        motion.xmotion.window = ours;
        motion.xmotion.state = c.State;
        ASSERT_TRUE(x11::TranslateEvent(motion, w, e));
        EXPECT_EQ(e.Kind, TEventKind::Motion);
        EXPECT_EQ(e.Modifiers, c.Expected) << std::hex << c.State;
    }
}

XEvent Configure(int width, int height) {
    XEvent xe{};
    xe.xconfigure.type = ConfigureNotify;
    xe.xconfigure.window = xe.xconfigure.event = ours;
    xe.xconfigure.width = width;
    xe.xconfigure.height = height;
    return xe;
}

TEST(X11Events, AResizeIsReportedOnlyWhenTheSizeChanges) {
    x11::TWindowState w = State();
    TEvent e;
    EXPECT_FALSE(x11::TranslateEvent(Configure(246, 248), w, e));  // a move: the same size
    ASSERT_TRUE(x11::TranslateEvent(Configure(300, 200), w, e));
    EXPECT_EQ(e.Kind, TEventKind::Resize);
    EXPECT_EQ(e.Width, 300);
    EXPECT_EQ(e.Height, 200);
    EXPECT_FALSE(x11::TranslateEvent(Configure(300, 200), w, e));
    ASSERT_TRUE(x11::TranslateEvent(Configure(300, 201), w, e));
}

TEST(X11Events, ForgedPointerInputIsNotTaken) {
    x11::TWindowState w = State();
    TEvent e;
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent forged = ButtonEvent(type, 1);
        forged.xbutton.send_event = True;
        EXPECT_FALSE(x11::TranslateEvent(forged, w, e));
    }
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.window = ours;
    motion.xmotion.send_event = True;
    EXPECT_FALSE(x11::TranslateEvent(motion, w, e));
}

TEST(X11Events, AForgedResizeIsNotBelieved) {
    x11::TWindowState w = State();
    TEvent e;
    XEvent forged = Configure(65535, 65535);
    forged.xconfigure.send_event = True;
    EXPECT_FALSE(x11::TranslateEvent(forged, w, e));
    EXPECT_EQ(w.Width, 246);
    EXPECT_EQ(w.Height, 248);
}

TEST(X11Events, CloseRequestsAndDestruction) {
    x11::TWindowState w = State();
    TEvent e;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = ours;
    message.xclient.message_type = w.WmProtocols;
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(w.WmDeleteWindow);
    ASSERT_TRUE(x11::TranslateEvent(message, w, e));
    EXPECT_EQ(e.Kind, TEventKind::Close);
    EXPECT_FALSE(w.Destroyed);

    message.xclient.data.l[0] = 999;  // another protocol
    EXPECT_FALSE(x11::TranslateEvent(message, w, e));
    message.xclient.message_type = 998;  // another message
    message.xclient.data.l[0] = long(w.WmDeleteWindow);
    EXPECT_FALSE(x11::TranslateEvent(message, w, e));

    XEvent destroy{};
    destroy.xdestroywindow.type = DestroyNotify;
    destroy.xdestroywindow.event = destroy.xdestroywindow.window = ours;
    ASSERT_TRUE(x11::TranslateEvent(destroy, w, e));
    EXPECT_EQ(e.Kind, TEventKind::Close);
    EXPECT_TRUE(w.Destroyed);
}

TEST(X11Events, EventsOfOtherWindowsAreNotOurs) {
    x11::TWindowState w = State();
    TEvent e;
    XEvent press = ButtonEvent(ButtonPress, 1);
    press.xbutton.window = ours + 1;
    EXPECT_FALSE(x11::TranslateEvent(press, w, e));
}

}  // namespace

namespace {

TEST(X11Pixels, TheLayersColoursInEachTrueColourFormat) {
    using vcl::platform::x11::TPixelFormat;
    struct {
        const char* Name;
        TPixelFormat Format;
        bool Native;
        std::uint32_t White, Red, Lime, Gray, BtnFace;
    } cases[] = {
        {"24 bits",
         {0xff0000, 0xff00, 0xff, 32},
         true,
         0xffffff,
         0xff0000,
         0xff00,
         0x808080,
         0xf0f0f0},
        {"24 bits, blue first",
         {0xff, 0xff00, 0xff0000, 32},
         false,
         0xffffff,
         0xff,
         0xff00,
         0x808080,
         0xf0f0f0},
        // 5-6-5: 128 is 15.5/31 (rounds to 16) and 31.6/63 (32); 240 is 29.2 and 59.3.
        {"16 bits", {0xf800, 0x7e0, 0x1f, 16}, false, 0xffff, 0xf800, 0x7e0, 0x8410, 0xef7d},
        {"15 bits", {0x7c00, 0x3e0, 0x1f, 16}, false, 0x7fff, 0x7c00, 0x3e0, 0x4210, 0x77bd},
        // 10 bits a channel: 128 is 513.5/1023 (514), 240 is 962.8 (963).
        {"30 bits",
         {0x3ff00000, 0xffc00, 0x3ff, 32},
         false,
         0x3fffffff,
         0x3ff00000,
         0xffc00,
         514u << 20 | 514u << 10 | 514u,
         963u << 20 | 963u << 10 | 963u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Format.Native(), c.Native) << c.Name;
        EXPECT_EQ(c.Format.Convert(clWhite), c.White) << c.Name;
        EXPECT_EQ(c.Format.Convert(clRed), c.Red) << c.Name;
        EXPECT_EQ(c.Format.Convert(clLime), c.Lime) << c.Name;
        EXPECT_EQ(c.Format.Convert(clGray), c.Gray) << c.Name;
        EXPECT_EQ(c.Format.Convert(clBtnFace), c.BtnFace) << c.Name;
        EXPECT_EQ(c.Format.Convert(clBlack), 0u) << c.Name;
    }
}

}  // namespace

namespace {

TEST(X11Events, TheDesktopsScaleFromTheResources) {
    struct {
        const char* Resources;
        int Expected;
    } cases[] = {
        {nullptr, 120},
        {"", 120},
        {"Xft.dpi:\t144\n", 180},
        {"Xcursor.size:\t24\nXft.dpi:\t192\nXft.antialias:\t1\n", 240},
        {"Xft.dpi: 105.6", 132},
        {"Xft.dpi: 110.4", 138},
        {"Xft.dpi:\t143.7\n", 180},
        {"Xft.dpi:\t24\n", 30},
        {"Xft.dpi:\tlots\n", 120},
        {"Xft.dpi:\t0\n", 120},
        {"Xft.dpi:\t100000\n", 120},
        {"MyXft.dpi:\t144\n", 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vcl::platform::x11::ScaleFromResources(c.Resources), c.Expected)
            << (c.Resources ? c.Resources : "(none)");
}

}  // namespace
