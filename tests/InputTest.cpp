// Mouse routing in the layer, on a small test form: which control a press reaches and in which
// coordinates, capture, clicks, double clicks, buttons and modifiers, and handlers that throw.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "Support.h"
#include "vcl/Resources.h"

namespace {

using namespace vcl;
using Btn = vcl::platform::TButton;

// A inside the form, B inside A, and C above A where they overlap.
const char testFormText[] = R"(object TestForm: TTestForm
  Width = 208
  Height = 127
  OnCreate = FormCreate
  object A: TPanel
    Left = 10
    Top = 10
    Width = 50
    Height = 50
    OnClick = Click
    OnMouseDown = MouseDown
    object B: TPanel
      Left = 10
      Top = 10
      Width = 20
      Height = 20
      OnClick = Click
      OnMouseDown = MouseDown
    end
  end
  object C: TPanel
    Left = 40
    Top = 40
    Width = 50
    Height = 50
    OnClick = Click
    OnMouseDown = MouseDown
  end
  object Quiet: TPanel
    Left = 120
    Top = 10
    Width = 30
    Height = 30
  end
end
)";

const TResource testResources[] = {{"TTESTFORM", "TestForm.form",
                                    reinterpret_cast<const unsigned char*>(testFormText),
                                    sizeof testFormText - 1}};
[[maybe_unused]] const bool registered = (RegisterResources(testResources), true);

class TTestForm : public TForm {
public:
    TPanel* A = nullptr;
    TPanel* B = nullptr;
    TPanel* C = nullptr;
    std::vector<std::string> Log;
    static inline bool ThrowInCreate = false;
    std::string ThrowOnClickOf;

    void FormCreate(TObject*) {
        Log.push_back("create");
        if (ThrowInCreate) throw Exception("create failed");
    }
    void Click(TObject* Sender) {
        auto* c = static_cast<TControl*>(Sender);
        Log.push_back("click " + c->Name());
        if (c->Name() == ThrowOnClickOf) throw Exception("click on " + c->Name() + " failed");
    }
    void MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        std::ostringstream s;
        s << "down " << static_cast<TControl*>(Sender)->Name() << " "
          << (Button == mbLeft    ? "left"
              : Button == mbRight ? "right"
                                  : "middle");
        const std::pair<TShiftFlag, const char*> flags[] = {
            {ssShift, "shift"}, {ssAlt, "alt"},  {ssCtrl, "ctrl"},    {ssLeft, "L"},
            {ssRight, "R"},     {ssMiddle, "M"}, {ssDouble, "double"}};
        for (auto [flag, name] : flags)
            if (Shift.Contains(flag)) s << " " << name;
        s << " " << X << "," << Y;
        Log.push_back(s.str());
    }

    explicit TTestForm(TComponent* owner) : TForm(owner) {}
    const char* ClassName() const override { return "TTestForm"; }
    const TPublished& Published() const override {
        static constexpr TPublishedField fields[] = {PublishField<&TTestForm::A>("A"),
                                                     PublishField<&TTestForm::B>("B"),
                                                     PublishField<&TTestForm::C>("C")};
        static constexpr TPublishedMethod methods[] = {
            PublishMethod<&TTestForm::FormCreate>("FormCreate"),
            PublishMethod<&TTestForm::Click>("Click"),
            PublishMethod<&TTestForm::MouseDown>("MouseDown")};
        static constexpr TPublished published{fields, methods};
        return published;
    }
};

struct TTestApp : test::TRunningForm<TTestForm> {
    TTestApp() {
        Create();
        form->Log.clear();
    }
    std::vector<std::string> Run() {
        app.ProcessMessages();
        return std::exchange(form->Log, {});
    }
};

using Log = std::vector<std::string>;

TEST(MouseRouting, APressReachesTheTopmostDeepestControlInItsOwnCoordinates) {
    struct {
        int X, Y;
        Log Expected;
    } cases[] = {
        {12, 13, {"down A left L 2,3"}},    // A alone
        {25, 27, {"down B left L 5,7"}},    // B, inside A
        {45, 45, {"down C left L 5,5"}},    // C lies above A
        {59, 30, {"down A left L 49,20"}},  // A's last column
        {60, 30, {}},                       // just outside A: the form has no handler
        {130, 20, {}},                      // a panel without handlers takes the press
        {10, 10, {"down A left L 0,0"}},    // A's corner
    };
    for (const auto& c : cases) {
        TTestApp t;
        t.window->Press(c.X, c.Y);
        EXPECT_EQ(t.Run(), c.Expected) << c.X << "," << c.Y;
    }
}

TEST(MouseRouting, ButtonsAndModifiers) {
    struct {
        Btn B;
        unsigned Mods;
        const char* Expected;
    } cases[] = {
        {Btn::Left, 0, "down A left L 2,2"},
        {Btn::Right, 0, "down A right R 2,2"},
        {Btn::Middle, 0, "down A middle M 2,2"},
        {Btn::Left, vcl::ssShift, "down A left shift L 2,2"},
        {Btn::Right, vcl::ssCtrl, "down A right ctrl R 2,2"},
        {Btn::Middle, vcl::ssAlt | vcl::ssShift, "down A middle shift alt M 2,2"},
    };
    for (const auto& c : cases) {
        TTestApp t;
        t.window->Click(12, 12, c.B, c.Mods);
        Log expected{c.Expected};
        if (c.B == Btn::Left) expected.push_back("click A");
        EXPECT_EQ(t.Run(), expected);
    }
}

TEST(MouseRouting, OtherButtonsAndTheWheelAreNotPresses) {
    TTestApp t;
    t.window->Click(12, 12, Btn::Other);
    platform::TEvent wheel;
    wheel.Kind = platform::TEventKind::Wheel;
    wheel.X = wheel.Y = 12;
    wheel.WheelY = 1;
    t.window->Push(wheel);
    t.window->Move(13, 13);
    EXPECT_EQ(t.Run(), Log{});
}

TEST(MouseRouting, ThePressedControlHoldsTheMouseUntilTheButtonsAreUp) {
    TTestApp t;
    t.window->Press(12, 12);              // on A
    t.window->Press(20, 12, Btn::Right);  // A is still under the pointer: A's
    t.window->Release(20, 12, Btn::Right);
    t.window->Press(45, 45, Btn::Right);  // inside A but over C: dropped
    t.window->Release(45, 45, Btn::Right);
    t.window->Press(70, 70, Btn::Middle);  // outside A while A holds the mouse: dropped
    t.window->Release(70, 70, Btn::Middle);
    t.window->Release(70, 70);            // outside A: no click
    t.window->Press(70, 70, Btn::Right);  // free again: C
    t.window->Release(70, 70, Btn::Right);
    EXPECT_EQ(t.Run(), (Log{"down A left L 2,2", "down A right L R 10,2", "down C right R 30,30"}));
}

TEST(MouseRouting, ClickNeedsTheReleaseInsideThePressedControl) {
    struct {
        const char* Name;
        std::vector<std::pair<int, int>> Path;  // pointer positions after the press at (12, 12)
        int ReleaseX, ReleaseY;
        Log Expected;
    } cases[] = {
        {"same place", {}, 12, 12, {"down A left L 2,2", "click A"}},
        {"elsewhere inside", {{50, 50}}, 50, 15, {"down A left L 2,2", "click A"}},
        {"outside", {{100, 90}}, 100, 90, {"down A left L 2,2"}},
        {"out and back", {{100, 90}, {30, 12}}, 30, 12, {"down A left L 2,2", "click A"}},
        // Over C, which covers part of A: still inside A's rectangle, so A is clicked.
        {"inside A under C", {}, 50, 50, {"down A left L 2,2", "click A"}},
    };
    for (const auto& c : cases) {
        TTestApp t;
        t.window->Press(12, 12);
        for (auto [x, y] : c.Path) t.window->Move(x, y);
        t.window->Release(c.ReleaseX, c.ReleaseY);
        EXPECT_EQ(t.Run(), c.Expected) << c.Name;
    }
}

TEST(MouseRouting, RightAndMiddleClicksGiveNoClick) {
    TTestApp t;
    t.window->Click(12, 12, Btn::Right);
    t.window->Click(12, 12, Btn::Middle);
    EXPECT_EQ(t.Run(), (Log{"down A right R 2,2", "down A middle M 2,2"}));
}

TEST(MouseRouting, DoubleClicks) {
    struct {
        const char* Name;
        Btn First;
        std::uint32_t GapMs;  // from the first press to the second
        int SecondX, SecondY;
        Btn Second;
        Log Expected;
        std::uint32_t FirstMs = 0;  // the first press's timestamp; 0: the clock as it stands
    } cases[] = {
        {"quick, same place",
         Btn::Left,
         200,
         12,
         12,
         Btn::Left,
         {"down A left L 2,2", "click A", "down A left L double 2,2"}},
        {"at the limits",
         Btn::Left,
         500,
         14,
         10,
         Btn::Left,
         {"down A left L 2,2", "click A", "down A left L double 4,0"}},
        {"too slow",
         Btn::Left,
         501,
         12,
         12,
         Btn::Left,
         {"down A left L 2,2", "click A", "down A left L 2,2", "click A"}},
        {"too far",
         Btn::Left,
         200,
         15,
         12,
         Btn::Left,
         {"down A left L 2,2", "click A", "down A left L 5,2", "click A"}},
        {"other control",
         Btn::Left,
         200,
         25,
         25,
         Btn::Left,
         {"down A left L 2,2", "click A", "down B left L 5,5", "click B"}},
        {"other button",
         Btn::Left,
         200,
         12,
         12,
         Btn::Right,
         {"down A left L 2,2", "click A", "down A right R 2,2"}},
        {"right button",
         Btn::Right,
         200,
         12,
         12,
         Btn::Right,
         {"down A right R 2,2", "down A right R double 2,2"}},
        // The display's timestamps wrap around at 2^32.
        {"across the wrap",
         Btn::Left,
         400,
         12,
         12,
         Btn::Left,
         {"down A left L 2,2", "click A", "down A left L double 2,2"},
         0xFFFFFFFFu - 255},
        {"from the last stamp before the wrap, at the limit",
         Btn::Left,
         500,
         12,
         12,
         Btn::Left,
         {"down A left L 2,2", "click A", "down A left L double 2,2"},
         0xFFFFFFFFu},
        {"across the wrap, too slow",
         Btn::Left,
         501,
         12,
         12,
         Btn::Left,
         {"down A left L 2,2", "click A", "down A left L 2,2", "click A"},
         0xFFFFFFFFu - 100},
    };
    for (const auto& c : cases) {
        TTestApp t;
        if (c.FirstMs) t.window->ClockMs = c.FirstMs;
        std::uint32_t start = t.window->ClockMs;
        t.window->Click(12, 12, c.First);
        t.window->ClockMs = start + c.GapMs;
        t.window->Click(c.SecondX, c.SecondY, c.Second);
        EXPECT_EQ(t.Run(), c.Expected) << c.Name;
    }
}

// The layer takes pointer positions anywhere in the int range, whatever a backend delivers: no
// difference of two of them, nor of one and a control's corner, may overflow (run under UBSan).
TEST(MouseRouting, PointerPositionsAtTheEndsOfTheIntRange) {
    constexpr int Min = std::numeric_limits<int>::min(), Max = std::numeric_limits<int>::max();
    struct {
        const char* Name;
        TPoint Press, Release, Second;  // the second press comes 100 ms after the first
        Log Expected;
    } cases[] = {
        {"released far above and left of A",
         {12, 12},
         {Min, Min},
         {70, 70},
         {"down A left L 2,2", "down C left L 30,30", "click C"}},
        {"released far below and right of B",
         {25, 25},
         {Max, Max},
         {70, 70},
         {"down B left L 5,5", "down C left L 30,30", "click C"}},
        {"released beyond -2^30 on one axis",
         {25, 25},
         {25, -(1 << 30) - 7},
         {70, 70},
         {"down B left L 5,5", "down C left L 30,30", "click C"}},
        // On the form itself: a pair of presses the whole range apart is no double click...
        {"presses the range apart across",
         {Max, 5},
         {Max, 5},
         {Min, 5},
         {"down TestForm left L 2147483647,5", "down TestForm left L -2147483648,5"}},
        {"presses the range apart down",
         {5, Min},
         {5, Min},
         {5, Max},
         {"down TestForm left L 5,-2147483648", "down TestForm left L 5,2147483647"}},
        // ...and two within the distance at an end of the range are one.
        {"a double click in the far corner",
         {Max, Max},
         {Max, Max},
         {Max - 2, Max},
         {"down TestForm left L 2147483647,2147483647",
          "down TestForm left L double 2147483645,2147483647"}},
        {"a double click at the near end",
         {Min, Min},
         {Min, Min},
         {Min + 2, Min + 2},
         {"down TestForm left L -2147483648,-2147483648",
          "down TestForm left L double -2147483646,-2147483646"}},
    };
    for (const auto& c : cases) {
        TTestApp t;
        TTestForm* form = t.form;
        form->OnMouseDown = [form](TObject* sender, TMouseButton b, TShiftState s, int x, int y) {
            form->MouseDown(sender, b, s, x, y);
        };
        std::uint32_t start = t.window->ClockMs;
        auto send = [&](platform::TEventKind kind, TPoint at, std::uint32_t timeMs) {
            platform::TEvent e;
            e.Kind = kind;
            e.X = at.X;
            e.Y = at.Y;
            e.TimeMs = timeMs;
            form->Dispatch(e);  // as a backend would, with no scripted window in between
        };
        send(platform::TEventKind::ButtonDown, c.Press, start);
        send(platform::TEventKind::Motion, c.Release, start + 10);
        send(platform::TEventKind::ButtonUp, c.Release, start + 20);
        send(platform::TEventKind::ButtonDown, c.Second, start + 100);
        send(platform::TEventKind::ButtonUp, c.Second, start + 110);
        EXPECT_EQ(t.Run(), c.Expected) << c.Name;
    }
}

TEST(MouseRouting, AThirdQuickPressStartsANewPair) {
    TTestApp t;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t start = t.window->ClockMs;
        t.window->Click(12, 12);
        t.window->ClockMs = start + 100;
    }
    EXPECT_EQ(t.Run(), (Log{"down A left L 2,2", "click A", "down A left L double 2,2",
                            "down A left L 2,2", "click A", "down A left L double 2,2"}));
}

TEST(MouseRouting, HiddenControlsTakeNoPress) {
    TTestApp t;
    t.form->C->SetVisible(false);
    t.window->Press(45, 45);
    EXPECT_EQ(t.Run(), Log{"down A left L 35,35"});
}

TEST(Exceptions, AnExceptionInAHandlerIsReportedAndTheLoopGoesOn) {
    TTestApp t;
    t.form->ThrowOnClickOf = "A";
    t.window->Click(12, 12);
    t.window->Click(45, 45);
    ::testing::internal::CaptureStderr();
    Log log = t.Run();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, (Log{"down A left L 2,2", "click A", "down C left L 5,5", "click C"}));
    EXPECT_EQ(err, platform::ProgramName() + ": click on A failed\n");
}

TEST(Exceptions, AnExceptionInOnCreateIsReportedAndTheFormStillShows) {
    TTestForm::ThrowInCreate = true;
    TApplication app(headless::CreatePlatform());
    TTestForm* form = nullptr;
    ::testing::internal::CaptureStderr();
    app.CreateForm(form);
    std::string err = ::testing::internal::GetCapturedStderr();
    TTestForm::ThrowInCreate = false;
    EXPECT_EQ(err, platform::ProgramName() + ": create failed\n");
    ASSERT_EQ(app.MainForm(), form);
    EXPECT_EQ(form->Log, Log{"create"});
    app.Run();
    EXPECT_TRUE(headless::LastWindow()->Shown);
    EXPECT_EQ(headless::LastWindow()->Pixel(10, 10), clBtnHighlight);  // A was painted
}

}  // namespace

namespace {

TEST(Exceptions, AWindowTooLargeForMemoryIsReportedAndTheFormGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator ends the process where new would throw";
#endif
    test::TGlidebox g;
    g.Place(40, 40, 100, 120);
    g.window->Resize(1 << 21, 1 << 21);  // 16 TiB of framebuffer
    g.window->Click(8 + 150, 8 + 8);     // a press on the top bar still moves the thumb
    ::testing::internal::CaptureStderr();
    g.Run();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, platform::ProgramName() + ": out of memory\n");
    EXPECT_EQ(g.form->ClientWidth(), 246);
    EXPECT_EQ(g.form->pnlTop->Left(), 130);
    EXPECT_EQ(g.window->Pixel(8 + 131, 8 + 5), clGray);  // and the window is repainted
    g.window->Resize(300, 260);                          // a size that fits is taken as ever
    g.Run();
    EXPECT_EQ(g.window->Width, 300);
}

TEST(Framebuffer, MemoryIsGivenBackWhenItShrinksWell) {
    TFramebuffer fb;
    fb.SetSize(2000, 1000);
    EXPECT_GE(fb.Capacity(), 2'000'000u);
    fb.SetSize(1500, 1000);  // a little smaller: kept
    EXPECT_GE(fb.Capacity(), 2'000'000u);
    fb.SetSize(246, 248);
    EXPECT_LT(fb.Capacity(), 100'000u);
    EXPECT_EQ(fb.Pixel(245, 247), clBlack);
}

}  // namespace

namespace {

TEST(MouseRouting, LosingTheCaptureLetsGoOfEveryPress) {
    TTestApp t;
    t.window->Press(12, 12);  // A holds the mouse
    platform::TEvent lost;
    lost.Kind = platform::TEventKind::CaptureLost;
    t.window->Push(lost);
    t.window->Release(12, 12);            // no click: the press was let go
    t.window->Press(45, 45, Btn::Right);  // C takes a press at once: no one holds the mouse
    EXPECT_EQ(t.Run(), (Log{"down A left L 2,2", "down C right R 5,5"}));
}

// A press of a button already held means that its release was lost, or that the earlier press
// was forged by another program: the hold starts again from the new press, which is routed, and
// whose release clicks.
TEST(MouseRouting, APressOfAButtonAlreadyHeldStartsAfresh) {
    TTestApp t;
    t.window->Press(12, 12);  // A holds the mouse; its release never comes
    t.window->Press(70, 70);  // over C, away from A: taken, not dropped as a chord
    t.window->Release(70, 70);
    t.window->Press(12, 12, Btn::Right);  // A holds the mouse with the right button...
    t.window->Press(70, 70, Btn::Left);   // ...so a left press over C is a chord: dropped
    t.window->Release(70, 70, Btn::Left);
    t.window->Release(12, 12, Btn::Right);
    EXPECT_EQ(t.Run(),
              (Log{"down A left L 2,2", "down C left L 30,30", "click C", "down A right R 2,2"}));
}

TEST(AutoScroll, ALeftPressWhileABarIsHeldLetsTheBarGo) {
    test::TGlidebox g;
    g.window->Resize(150, 150);
    g.Run();
    const TScrollBar& bar = g.form->VertScrollBar();
    const TRect arrow = bar.PartRect(TScrollBar::TPart::MoreArrow);
    g.window->Press(arrow.Left + 4, arrow.Top + 4);  // held; its release never comes
    g.Run();
    EXPECT_EQ(bar.Position(), 8);
    g.form->pnlRed->SetLeft(60);
    g.form->pnlRed->SetTop(60);
    const TPoint red = g.form->pnlRed->OffsetIn(g.form) + TPoint{2, 2};  // as scrolled
    g.window->Click(red.X, red.Y);                                       // a real click on red
    g.Run();
    EXPECT_EQ(g.form->pnlRed->Caption(), "X");
    EXPECT_EQ(g.form->TimerDelayMs(), -1) << "the bar let go: no repeat";
}

}  // namespace
