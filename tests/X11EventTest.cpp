// The X11 backend's event translation on events made by hand: buttons 1 to 7 and beyond, each
// modifier, resizes, the close message and a destroy.
#include <gtest/gtest.h>

#include "vcl/platform/x11/X11Events.h"

namespace {

using namespace vcl;
using namespace vcl::platform;

// The window id the hand-made events carry. It is only a number, as no server is connected here,
// and `ours + 1` serves as a window that is not ours.
constexpr Window ours = 0x400001;

// A fresh window state of 246 x 248 for a test or a table row. Translating can change it (a resize
// is remembered, a destroy sets Destroyed), so a state shared between rows would let one row
// affect the next. The last two numbers serve as atoms and need only differ from each other and
// from the 998 and 999 used below.
x11::TWindowState State() { return {ours, {246, 248}, 101, 102}; }

// Leaves send_event unset, so the event passes for the server's own. X and Y differ so that
// swapping them would show.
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
    // In the wheel rows the Expected button is only a filler: the wheel branch checks WheelX and
    // WheelY instead. Button 4, for example, must give (0, -1) and button 5 (0, 1).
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

// Presses and motions keep their state in separate structures of the XEvent union, so each mask
// goes through both.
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

// ConfigureNotify names both the window it is reported to (event) and the one that changed
// (window); here both are ours.
XEvent Configure(int width, int height) {
    XEvent xe{};
    xe.xconfigure.type = ConfigureNotify;
    xe.xconfigure.window = xe.xconfigure.event = ours;
    xe.xconfigure.width = width;
    xe.xconfigure.height = height;
    return xe;
}

// The order of the calls matters, as each size is compared with the one last taken: 300 x 200 is
// reported once, its repeat is not, and 300 x 201 is again, though only the height differs.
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
    // Presses, releases and wheel notches (4 to 7) alike.
    for (unsigned button = 1; button <= 8; ++button)
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent forged = ButtonEvent(type, button);
            // The X server sets send_event on whatever a client sends with XSendEvent, which tells
            // such events from real input.
            forged.xbutton.send_event = True;
            EXPECT_FALSE(x11::TranslateEvent(forged, w, e)) << "button " << button;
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
    // The remembered size must stay too: if 65535 x 65535 were stored, a later real event at 246 x
    // 248 would look like a resize.
    EXPECT_EQ(w.Size.Width, 246);
    EXPECT_EQ(w.Size.Height, 248);
}

TEST(X11Events, CloseRequestsAndDestruction) {
    x11::TWindowState w = State();
    TEvent e;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = ours;
    message.xclient.message_type = w.WmProtocols;
    // Format 32 means that the data is read as longs, so the protocol's atom is in data.l[0].
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(w.WmDeleteWindow);
    ASSERT_TRUE(x11::TranslateEvent(message, w, e));
    EXPECT_EQ(e.Kind, TEventKind::Close);
    // A close request only asks: the window still exists, so Destroyed stays false.
    EXPECT_FALSE(w.Destroyed);

    message.xclient.data.l[0] = 999;  // another protocol
    EXPECT_FALSE(x11::TranslateEvent(message, w, e));
    message.xclient.message_type = 998;  // another message
    // Puts the right protocol back, so that the message type alone is the reason for the refusal.
    message.xclient.data.l[0] = long(w.WmDeleteWindow);
    EXPECT_FALSE(x11::TranslateEvent(message, w, e));
}

// Only the server's own DestroyNotify of our window ends it: any client can send one.
TEST(X11Events, OnlyTheServerTellsThatTheWindowIsDestroyed) {
    // Sender and window are varied independently, and only the row where both are right is taken.
    struct {
        const char* Name;
        Bool SendEvent;
        Window Destroyed;
        bool Taken;
    } cases[] = {
        {"destroyed", False, ours, true},
        {"sent by another client", True, ours, false},
        {"another window's, reported to ours", False, ours + 1, false},
        {"another window's, sent", True, ours + 1, false},
    };
    for (const auto& c : cases) {
        x11::TWindowState w = State();
        TEvent e;
        XEvent destroy{};
        destroy.xdestroywindow.type = DestroyNotify;
        destroy.xdestroywindow.send_event = c.SendEvent;
        // The window told of the destruction is ours in every row; which one was destroyed is in
        // the next field.
        destroy.xdestroywindow.event = ours;
        destroy.xdestroywindow.window = c.Destroyed;
        EXPECT_EQ(x11::TranslateEvent(destroy, w, e), c.Taken) << c.Name;
        // A refusal must leave the event Empty, so a caller finds no Close in it.
        EXPECT_EQ(e.Kind, c.Taken ? TEventKind::Close : TEventKind::Empty) << c.Name;
        EXPECT_EQ(w.Destroyed, c.Taken) << c.Name;
    }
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

// The scale is 120 at 96 dpi and grows in proportion, rounded to the nearest: 144 * 120 / 96 =
// 180, and 143.7 gives 179.6, so 180 too. Absent, unreadable, zero or huge values fall back to
// 120, as does a resource whose name merely ends in Xft.dpi.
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
