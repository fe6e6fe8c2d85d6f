// The Windows backend's message translation on messages made by hand, with the system's answers
// made by hand too: each button's press and release, real or not; both wheels with their signs
// and partial notches; sizes and densities from the system, whatever the message says; the
// suggested place of a density change read only from the system's own message; capture, close,
// destroy and quit; modifiers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vcl/platform/win32/Win32Events.h"

namespace {

using namespace vcl;
using namespace vcl::platform;
using win32::TTranslation;
using win32::TWindowState;
using TCapture = TTranslation::TCapture;

// The system as a table row sets it.
struct TFakeSystem : win32::ISystem {
    // Kept apart from the MK_ bits in a message, so a row can have the message claim a press while
    // the key state says otherwise.
    std::set<int> Down;  // virtual keys held
    // The same size as the one Fresh() gives the window, so a WM_SIZE with this left alone is no
    // change.
    SIZE Client{246, 248};
    bool Iconic = false;
    int Dpi = 96;
    bool HasCapture = false;
    POINT Origin{100, 50};  // the client area's corner on the screen
    bool OwnThread = true;
    // Close to the top of 32 bits: read as signed it would be -256, so a time that loses its
    // unsignedness on the way to the event fails the test.
    std::uint32_t Time = 0xFFFFFF00u;

    bool KeyDown(int key) const override { return Down.count(key) > 0; }
    SIZE ClientSize() const override { return Client; }
    bool Minimised() const override { return Iconic; }
    int WindowDpi() const override { return Dpi; }
    bool Captured() const override { return HasCapture; }
    // With the corner at (100, 50), the screen point (300, 20) becomes (200, -30); a point above
    // or left of the client area goes negative.
    POINT ToClient(POINT at) const override { return {at.x - Origin.x, at.y - Origin.y}; }
    bool FromOwnThread() const override { return OwnThread; }
    std::uint32_t MessageTime() const override { return Time; }
};

// A window that has already reported 246 x 248, with every other field at its default. The density
// test counts on Scale starting as ScaleOne, since rows that report nothing expect to find it
// there still.
TWindowState Fresh() {
    TWindowState w;
    w.Size = {246, 248};
    return w;
}

// WORD keeps the low 16 bits, so a negative coordinate packs as a real message carries it: -7
// becomes 0xFFF9. Sizes up to 65535 fit as well, though the same bits read as signed would be -1.
LPARAM At(int x, int y) { return MAKELPARAM(WORD(x), WORD(y)); }

// Each row is one message on a fresh window. The message, the key state and the buttons held
// before are set separately, so a row shows which of them decides the report, the new held set and
// the capture.
TEST(Win32Events, EachButtonIsTakenOnlyWhenTheKeyStateAgrees) {
    struct {
        const char* Name;
        UINT Message;
        // The low word holds the buttons down after the event, which is why a release leaves out
        // its own bit. For X buttons the high word says which of the two it was.
        WPARAM WParam;
        int Key;  // the button's virtual key
        bool KeyIsDown;
        // Buttons believed down, as MK_ bits; the translation updates this set in the window
        // state.
        WPARAM HeldBefore;
        bool Reported;
        TEventKind Kind;
        TButton Button;
        WPARAM HeldAfter;
        // Take on a real press, Release when the last held button goes up, Keep when there is
        // nothing to change.
        TCapture Capture;
        // Windows expects TRUE from a handler of the X button messages and 0 from the other
        // buttons, dropped messages included.
        LRESULT Result;
    } rows[] = {
        {"left down", WM_LBUTTONDOWN, MK_LBUTTON, VK_LBUTTON, true, 0, true, TEventKind::ButtonDown,
         TButton::Left, MK_LBUTTON, TCapture::Take, 0},
        {"left up", WM_LBUTTONUP, 0, VK_LBUTTON, false, MK_LBUTTON, true, TEventKind::ButtonUp,
         TButton::Left, 0, TCapture::Release, 0},
        {"right down", WM_RBUTTONDOWN, MK_RBUTTON, VK_RBUTTON, true, 0, true,
         TEventKind::ButtonDown, TButton::Right, MK_RBUTTON, TCapture::Take, 0},
        {"right up", WM_RBUTTONUP, 0, VK_RBUTTON, false, MK_RBUTTON, true, TEventKind::ButtonUp,
         TButton::Right, 0, TCapture::Release, 0},
        {"middle down", WM_MBUTTONDOWN, MK_MBUTTON, VK_MBUTTON, true, 0, true,
         TEventKind::ButtonDown, TButton::Middle, MK_MBUTTON, TCapture::Take, 0},
        {"middle up", WM_MBUTTONUP, 0, VK_MBUTTON, false, MK_MBUTTON, true, TEventKind::ButtonUp,
         TButton::Middle, 0, TCapture::Release, 0},
        {"X1 down", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), VK_XBUTTON1, true, 0, true,
         TEventKind::ButtonDown, TButton::Other, MK_XBUTTON1, TCapture::Take, TRUE},
        {"X1 up", WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), VK_XBUTTON1, false, MK_XBUTTON1, true,
         TEventKind::ButtonUp, TButton::Other, 0, TCapture::Release, TRUE},
        {"X2 down", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), VK_XBUTTON2, true, 0, true,
         TEventKind::ButtonDown, TButton::Other, MK_XBUTTON2, TCapture::Take, TRUE},
        {"X2 up", WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), VK_XBUTTON2, false, MK_XBUTTON2, true,
         TEventKind::ButtonUp, TButton::Other, 0, TCapture::Release, TRUE},
        // A release while another button is held keeps the mouse.
        {"left up, right held", WM_LBUTTONUP, MK_RBUTTON, VK_LBUTTON, false,
         MK_LBUTTON | MK_RBUTTON, true, TEventKind::ButtonUp, TButton::Left, MK_RBUTTON,
         TCapture::Keep, 0},
        // A real press of a button already believed held is a press all the same.
        {"left down again", WM_LBUTTONDOWN, MK_LBUTTON, VK_LBUTTON, true, MK_LBUTTON, true,
         TEventKind::ButtonDown, TButton::Left, MK_LBUTTON, TCapture::Take, 0},
        // Posted by another process: the button is not down, whatever the message says.
        {"forged left down", WM_LBUTTONDOWN, MK_LBUTTON, VK_LBUTTON, false, 0, false,
         TEventKind::Empty, TButton::Left, 0, TCapture::Keep, 0},
        {"forged right down", WM_RBUTTONDOWN, MK_RBUTTON, VK_RBUTTON, false, 0, false,
         TEventKind::Empty, TButton::Left, 0, TCapture::Keep, 0},
        {"forged middle down", WM_MBUTTONDOWN, MK_MBUTTON, VK_MBUTTON, false, 0, false,
         TEventKind::Empty, TButton::Left, 0, TCapture::Keep, 0},
        {"forged X2 down", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), VK_XBUTTON2, false, 0,
         false, TEventKind::Empty, TButton::Left, 0, TCapture::Keep, TRUE},
        // ... and a release of a button still down is not one.
        {"forged left up", WM_LBUTTONUP, 0, VK_LBUTTON, true, MK_LBUTTON, false, TEventKind::Empty,
         TButton::Left, MK_LBUTTON, TCapture::Keep, 0},
        {"forged X1 up", WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), VK_XBUTTON1, true, MK_XBUTTON1,
         false, TEventKind::Empty, TButton::Left, MK_XBUTTON1, TCapture::Keep, TRUE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TFakeSystem system;
        // Only the row's own button is ever put here. In "left up, right held" the set is empty,
        // yet MK_RBUTTON must stay held: the key state is the judge of the button the message is
        // about, not of the others.
        if (r.KeyIsDown) system.Down.insert(r.Key);
        TWindowState w = Fresh();
        w.Held = r.HeldBefore;
        const TTranslation t = win32::Translate(r.Message, r.WParam, At(-7, 300), w, system);
        // Handled even when nothing is reported: a dropped press or release must not go on to the
        // default window procedure.
        EXPECT_TRUE(t.Handled);
        EXPECT_EQ(t.Result, r.Result);
        EXPECT_EQ(t.Report, r.Reported);
        // Checked for dropped messages too: a false press must not add its bit, and a false
        // release must not clear one, or the next real release would handle the capture wrongly.
        EXPECT_EQ(w.Held, r.HeldAfter);
        EXPECT_EQ(t.Capture, r.Capture);
        // Without a report the event is not looked at, so the Kind and Button columns of such rows
        // are fillers.
        if (!r.Reported) continue;
        EXPECT_EQ(t.Event.Kind, r.Kind);
        EXPECT_EQ(t.Event.Button, r.Button);
        EXPECT_EQ(t.Event.X, -7);  // client coordinates are signed: left of the window
        EXPECT_EQ(t.Event.Y, 300);
        EXPECT_EQ(t.Event.TimeMs, 0xFFFFFF00u);
        EXPECT_EQ(t.Event.Modifiers, 0u);
    }
}

// One window goes through a press, a motion and a wheel turn with the same keys, as the three must
// agree on the modifiers.
TEST(Win32Events, ModifiersOfButtonsMotionAndWheel) {
    struct {
        WPARAM Keys;  // MK_ bits of the message
        // Mouse messages have no MK_ bit for Alt, so it can come only from the key state.
        bool Alt;     // VK_MENU in the key state
        unsigned Expected;
    } rows[] = {
        {0, false, 0u},
        {MK_SHIFT, false, ssShift},
        {MK_CONTROL, false, ssCtrl},
        {0, true, ssAlt},
        {MK_SHIFT | MK_CONTROL, true, ssShift | ssCtrl | ssAlt},
        {MK_LBUTTON | MK_RBUTTON | MK_MBUTTON, false, 0u},  // held buttons are not modifiers
    };
    for (const auto& r : rows) {
        // A number unlike any other row's: Shift and Ctrl are 4 and 8, so with Alt they give 12 *
        // 2 + 1 = 25.
        SCOPED_TRACE(r.Keys * 2 + r.Alt);
        TFakeSystem system;
        // The left button must be down here, or the press below would be dropped as unreal and its
        // event would carry no modifiers to check.
        system.Down = {VK_LBUTTON};
        if (r.Alt) system.Down.insert(VK_MENU);
        TWindowState w = Fresh();
        TTranslation t = win32::Translate(WM_LBUTTONDOWN, r.Keys | MK_LBUTTON, At(1, 2), w, system);
        EXPECT_EQ(t.Event.Modifiers, r.Expected);
        t = win32::Translate(WM_MOUSEMOVE, r.Keys, At(3, 4), w, system);
        EXPECT_EQ(t.Event.Kind, TEventKind::Motion);
        EXPECT_EQ(t.Event.Modifiers, r.Expected);
        // A full notch, so the wheel reports at once; anything less would be kept and leave no
        // event to check.
        t = win32::Translate(WM_MOUSEWHEEL, MAKEWPARAM(r.Keys, WHEEL_DELTA), At(0, 0), w, system);
        EXPECT_EQ(t.Event.Kind, TEventKind::Wheel);
        EXPECT_EQ(t.Event.Modifiers, r.Expected);
    }
}

// The two ends of the signed 16-bit range. Coordinates read as unsigned would turn -32768 into
// 32768.
TEST(Win32Events, MotionIsInClientPixels) {
    TFakeSystem system;
    TWindowState w = Fresh();
    const TTranslation t = win32::Translate(WM_MOUSEMOVE, 0, At(-32768, 32767), w, system);
    EXPECT_TRUE(t.Report);
    EXPECT_EQ(t.Event.X, -32768);
    EXPECT_EQ(t.Event.Y, 32767);
    EXPECT_EQ(t.Event.TimeMs, 0xFFFFFF00u);
    EXPECT_EQ(t.Capture, TCapture::Keep);
}

// Each row turns the wheels in turn, starting with nothing kept; the notches it reports are
// positive down and right, and a partial turn adds up with the next.
TEST(Win32Events, WheelsReportWholeNotchesAndKeepTheRest) {
    struct TTurn {
        bool Horizontal;
        // As Windows sends it: 120 to a notch, positive away from the user or to the right. The
        // vertical sign is therefore turned round in the event, 120 up giving WheelY -1, while the
        // horizontal one stays.
        int Delta;
        int WheelX, WheelY;  // reported; 0, 0 when nothing is
    };
    struct {
        const char* Name;
        std::vector<TTurn> Turns;
    } rows[] = {
        {"up", {{false, 120, 0, -1}}},
        {"down", {{false, -120, 0, 1}}},
        {"two up at once", {{false, 240, 0, -2}}},
        {"right", {{true, 120, 1, 0}}},
        {"left", {{true, -120, -1, 0}}},
        {"halves up", {{false, 60, 0, 0}, {false, 60, 0, -1}}},
        {"fine steps down", {{false, -40, 0, 0}, {false, -40, 0, 0}, {false, -40, 0, 1}}},
        {"there and back", {{false, 60, 0, 0}, {false, -60, 0, 0}, {false, 60, 0, 0}}},
        {"a notch and a half, then a half",
         {{false, -180, 0, 1}, {false, -60, 0, 1}, {false, -60, 0, 0}}},
        {"the wheels keep their own rest",
         {{false, 100, 0, 0},
          {true, 100, 0, 0},
          {false, 20, 0, -1},
          {true, -100, 0, 0},
          {true, 20, 0, 0},
          {true, 120, 1, 0}}},
        {"the most the system sends", {{false, -32768, 0, 273}, {false, -32768, 0, 273}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TFakeSystem system;
        system.Origin = {100, 50};
        // Made once for a row and not for each turn, because the rest of a partial notch is kept
        // in it. In "a notch and a half, then a half", -180 reports 1 and keeps -60, the next -60
        // completes a second notch, and the last is kept again.
        TWindowState w = Fresh();
        for (const TTurn& turn : r.Turns) {
            // The delta travels in the high word as a signed 16-bit number. In the last row -32768
            // gives 273 notches and leaves -8; the next turn adds up to -32776, past 16 bits, so
            // the sum needs a wider type.
            const TTranslation t =
                win32::Translate(turn.Horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                                 MAKEWPARAM(0, WORD(short(turn.Delta))), At(300, 20), w, system);
            EXPECT_TRUE(t.Handled);
            // A partial turn is handled but silent; an event with 0 notches is not sent.
            EXPECT_EQ(t.Report, turn.WheelX != 0 || turn.WheelY != 0) << turn.Delta;
            if (!t.Report) continue;
            EXPECT_EQ(t.Event.Kind, TEventKind::Wheel);
            EXPECT_EQ(t.Event.WheelX, turn.WheelX) << turn.Delta;
            EXPECT_EQ(t.Event.WheelY, turn.WheelY) << turn.Delta;
            // Wheel messages give a screen point, unlike those of buttons and motion, so this one
            // has to pass through ToClient.
            EXPECT_EQ(t.Event.X, 200);  // the message's point is on the screen
            EXPECT_EQ(t.Event.Y, -30);
        }
    }
}

// WM_SIZE serves only as a hint to ask the system again. What is reported depends on the client
// size, on whether the window is minimised and on the size last reported.
TEST(Win32Events, SizeIsTheSystemsNotTheMessages) {
    struct {
        const char* Name;
        WPARAM Kind;
        LPARAM Claimed;  // the size in the message
        SIZE Client;     // GetClientRect
        bool Iconic;
        bool Reported;
    } rows[] = {
        {"restored to a new size", SIZE_RESTORED, At(300, 200), {300, 200}, false, true},
        {"maximised", SIZE_MAXIMIZED, At(1024, 740), {1024, 740}, false, true},
        {"the same size", SIZE_RESTORED, At(246, 248), {246, 248}, false, false},
        {"minimised", SIZE_MINIMIZED, At(0, 0), {0, 0}, false, false},
        {"claims restored while minimised", SIZE_RESTORED, At(0, 0), {0, 0}, true, false},
        {"forged 0 x 0", SIZE_RESTORED, At(0, 0), {246, 248}, false, false},
        {"forged 10000 x 10000", SIZE_RESTORED, At(10000, 10000), {246, 248}, false, false},
        {"forged 65535 x 65535", SIZE_RESTORED, At(65535, 65535), {246, 248}, false, false},
        {"forged, while really resized", SIZE_RESTORED, At(65535, 65535), {200, 150}, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TFakeSystem system;
        system.Client = r.Client;
        // Set apart from the message's kind, so a message claiming SIZE_RESTORED for a minimised
        // window still must not report 0 x 0.
        system.Iconic = r.Iconic;
        TWindowState w = Fresh();
        TTranslation t = win32::Translate(WM_SIZE, r.Kind, r.Claimed, w, system);
        EXPECT_TRUE(t.Handled);
        EXPECT_EQ(t.Report, r.Reported);
        if (!r.Reported) continue;
        EXPECT_EQ(t.Event.Kind, TEventKind::Resize);
        // In "forged, while really resized" the message says 65535 x 65535 and the event must say
        // 200 x 150.
        EXPECT_EQ(t.Event.Width, r.Client.cx);
        EXPECT_EQ(t.Event.Height, r.Client.cy);
        // Reported once: the same size again is filtered.
        t = win32::Translate(WM_SIZE, r.Kind, r.Claimed, w, system);
        // The first call has to store the new size in the window state; otherwise each repeated
        // WM_SIZE would bring another resize.
        EXPECT_FALSE(t.Report);
    }
}

// The scale follows the system's density alone. The pointer is a further step with stricter terms:
// own thread, not null, both axes equal to the system's density, and a change that is reported.
TEST(Win32Events, DensityIsTheSystemsAndItsPlaceOnlyFromTheSystemsOwnMessage) {
    RECT suggested{40, 30, 640, 530};
    // Readable in this process, so rows that use it and expect no place show a refusal by rule and
    // not by a failed read.
    const LPARAM valid = LPARAM(&suggested);
    const LPARAM bad = 0x10;  // as another process posts it: reading it would crash
    struct {
        const char* Name;
        // The horizontal density is in the low word and the vertical in the high one; both must
        // match for the place to be taken.
        WPARAM Claimed;  // the density in the message
        LPARAM Place;
        int SystemDpi;  // GetDpiForWindow
        bool OwnThread;
        int Scale;    // reported, 0 when nothing is
        bool Placed;  // the suggested place is taken
    } rows[] = {
        {"moved to a denser monitor", MAKEWPARAM(144, 144), valid, 144, true, 180, true},
        {"to 110 %", MAKEWPARAM(106, 106), valid, 106, true, 133, true},
        {"sent from another process", MAKEWPARAM(144, 144), bad, 144, false, 180, false},
        {"no place given", MAKEWPARAM(144, 144), 0, 144, true, 180, false},
        {"the message disagrees with the system", MAKEWPARAM(192, 192), valid, 144, true, 180,
         false},
        {"one axis disagrees", MAKEWPARAM(144, 96), valid, 144, true, 180, false},
        {"forged 65535 dpi", MAKEWPARAM(65535, 65535), bad, 96, false, 0, false},
        {"forged 1 dpi", MAKEWPARAM(1, 1), bad, 96, false, 0, false},
        {"forged 960 dpi", MAKEWPARAM(960, 960), valid, 96, true, 0, false},
        {"the density it has", MAKEWPARAM(96, 96), valid, 96, true, 0, false},
        {"the least scale", MAKEWPARAM(24, 24), valid, 24, true, 30, true},
        {"the largest scale", MAKEWPARAM(960, 960), valid, 960, true, 1200, true},
        {"under the least", MAKEWPARAM(23, 23), valid, 23, true, 0, false},
        {"over the largest", MAKEWPARAM(961, 961), valid, 961, true, 0, false},
        {"a system gone wrong", MAKEWPARAM(65535, 65535), valid, 65535, true, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TFakeSystem system;
        system.Dpi = r.SystemDpi;
        system.OwnThread = r.OwnThread;
        TWindowState w = Fresh();
        const TTranslation t = win32::Translate(WM_DPICHANGED, r.Claimed, r.Place, w, system);
        EXPECT_TRUE(t.Handled);
        EXPECT_EQ(t.Report, r.Scale != 0);
        // Scales from 30 to 1200 are accepted. 24 dpi gives 30 and passes, 23 gives 28.75, rounded
        // to 29, and is refused; 960 gives 1200, and 961 gives 1201, one too many. A refused
        // density leaves the old scale in force.
        EXPECT_EQ(w.Scale, r.Scale ? r.Scale : ScaleOne);
        if (t.Report) {
            EXPECT_EQ(t.Event.Kind, TEventKind::DensityChanged);
            EXPECT_EQ(t.Event.Scale, r.Scale);
        }
        // Checked without a report too: a density that is unchanged or out of range must not move
        // the window, even with a valid pointer.
        EXPECT_EQ(t.Place, r.Placed);
        if (t.Place) {
            EXPECT_EQ(t.PlaceAt.x, 40);
            EXPECT_EQ(t.PlaceAt.y, 30);
        }
    }
}

// A loss needs both a button held and the capture truly gone. The window's own release after the
// last button goes up also brings this message, with nothing held, and must stay silent.
TEST(Win32Events, CaptureIsLostOnlyWhenItReallyIs) {
    struct {
        const char* Name;
        WPARAM Held;
        bool StillCaptured;
        bool Reported;
    } rows[] = {
        {"another window took it during a press", MK_LBUTTON, false, true},
        {"two presses", MK_LBUTTON | MK_XBUTTON1, false, true},
        {"sent while the window still has it", MK_LBUTTON, true, false},
        {"nothing held: the window let it go itself", 0, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TFakeSystem system;
        system.HasCapture = r.StillCaptured;
        TWindowState w = Fresh();
        w.Held = r.Held;
        const TTranslation t = win32::Translate(WM_CAPTURECHANGED, 0, 0, w, system);
        EXPECT_TRUE(t.Handled);
        EXPECT_EQ(t.Report, r.Reported);
        if (r.Reported) {
            EXPECT_EQ(t.Event.Kind, TEventKind::CaptureLost);
            // One event ends all the presses, two held buttons included, so a bit left behind
            // would stand for a press that is already over.
            EXPECT_EQ(w.Held, 0u);
        } else {
            // The press goes on as before, and its release must still find the button held.
            EXPECT_EQ(w.Held, r.Held);
        }
    }
}

// Close is a request to the program, Destroyed a fact about the window and Quit the end of the
// message loop. Each row says which of the three a message brings.
TEST(Win32Events, CloseDestroyAndQuit) {
    struct {
        const char* Name;
        UINT Message;
        WPARAM WParam;
        bool OwnThread;
        bool AlreadyDestroyed;
        bool Close;
        bool Destroyed;
        bool Quit;
    } rows[] = {
        {"close button, from anyone", WM_CLOSE, 0, false, false, true, false, false},
        {"destroyed by the system", WM_DESTROY, 0, true, false, true, true, false},
        {"destroyed by the backend itself", WM_DESTROY, 0, true, true, false, true, false},
        {"destroy sent by another process", WM_DESTROY, 0, false, false, false, false, false},
        {"quit", WM_QUIT, 7, true, false, true, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TFakeSystem system;
        system.OwnThread = r.OwnThread;
        TWindowState w = Fresh();
        // Set before the message comes, as when the backend destroys the window itself: the
        // WM_DESTROY that follows must not ask the program to close again.
        w.Destroyed = r.AlreadyDestroyed;
        const TTranslation t = win32::Translate(r.Message, r.WParam, 0, w, system);
        EXPECT_TRUE(t.Handled);
        EXPECT_EQ(t.Report, r.Close);
        if (t.Report) {
            EXPECT_EQ(t.Event.Kind, TEventKind::Close);
        }
        // A WM_DESTROY from another thread must leave this false, since the window still exists
        // and would otherwise be treated as gone.
        EXPECT_EQ(w.Destroyed, r.Destroyed);
        EXPECT_EQ(t.Quit, r.Quit);
        if (r.Quit) {
            // The exit code is the message's WPARAM, and the same message also reports a Close.
            EXPECT_EQ(t.ExitCode, 7);
        }
    }
}

// Unhandled tells the caller to deal with the message. The 0x10 stands where some of these
// messages carry a pointer, so reading it here would crash.
TEST(Win32Events, OtherMessagesAreTheWindowProceduresOrTheSystems) {
    for (UINT message : {UINT(WM_PAINT), UINT(WM_SETTINGCHANGE), UINT(WM_DISPLAYCHANGE),
                         UINT(WM_NCCREATE), UINT(WM_TIMER), UINT(WM_USER + 1)}) {
        TFakeSystem system;
        TWindowState w = Fresh();
        const TTranslation t = win32::Translate(message, 1, 0x10, w, system);
        EXPECT_FALSE(t.Handled) << message;
        EXPECT_FALSE(t.Report) << message;
    }
}

// What the hook on the thread's queue drops when it is posted.
TEST(Win32Events, OnlyWhatTheSystemOnlyEverSendsIsDroppedWhenPosted) {
    // Windows delivers these by a direct call to the window procedure, so a copy found in the
    // queue was posted by someone else and can be dropped without losing a real one.
    for (UINT message : {UINT(WM_DPICHANGED), UINT(WM_DESTROY), UINT(WM_ENTERSIZEMOVE),
                         UINT(WM_EXITSIZEMOVE), UINT(WM_ENTERMENULOOP), UINT(WM_EXITMENULOOP)})
        EXPECT_TRUE(win32::OnlyEverSent(message)) << message;
    // These do come through the queue in normal use, or may properly be posted; dropping them
    // would lose input, painting, timers or the end of the program.
    for (UINT message : {UINT(WM_QUIT), UINT(WM_CLOSE), UINT(WM_LBUTTONDOWN), UINT(WM_MOUSEMOVE),
                         UINT(WM_SIZE), UINT(WM_PAINT), UINT(WM_TIMER), UINT(WM_NULL)})
        EXPECT_FALSE(win32::OnlyEverSent(message)) << message;
}

// Five quarters of the density, rounded to the nearest. 65535 gives 81918.75 and so 81919: there
// is no limit at this step, and the accepted range is applied by Translate.
TEST(Win32Events, ScaleOfDpi) {
    EXPECT_EQ(win32::ScaleOfDpi(96), ScaleOne);
    EXPECT_EQ(win32::ScaleOfDpi(120), 150);
    EXPECT_EQ(win32::ScaleOfDpi(144), 180);
    EXPECT_EQ(win32::ScaleOfDpi(192), 240);
    EXPECT_EQ(win32::ScaleOfDpi(106), 133);  // 132.5 rounds up
    EXPECT_EQ(win32::ScaleOfDpi(65535), 81919);
}

}  // namespace
