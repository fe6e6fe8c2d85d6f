// Forms, the application object, and the tables through which a form publishes its fields and
// handlers to the form reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "vcl/Controls.h"
#include "vcl/ScrollBar.h"
#include "vcl/platform/Platform.h"

namespace vcl {

class TApplication;
class TForm;

// --- Published fields and methods ----------------------------------------------------------

struct TPublishedField {
    const char* Name;
    // Stores `component` in the field if it has the field's type, null otherwise; returns
    // whether it had.
    bool (*Bind)(TForm& form, TComponent* component);
};

struct TPublishedMethod {
    const char* Name;
    TPropKind Kind;  // NotifyEvent or MouseEvent
    TValue (*Bind)(TForm& form);
};

struct TPublished {
    std::span<const TPublishedField> Fields;
    std::span<const TPublishedMethod> Methods;
    const TPublishedMethod* FindMethod(std::string_view name) const;
};

namespace detail {
template <class M>
struct Member;
template <class C, class T>
struct Member<T C::*> {
    using Class = C;
    using Type = T;
};
}  // namespace detail

// Publishes the field `Field` (a pointer-to-member such as &TForm1::pnlBig).
template <auto Field>
constexpr TPublishedField PublishField(const char* name) {
    using M = detail::Member<decltype(Field)>;
    using Pointee = std::remove_pointer_t<typename M::Type>;
    return {name, [](TForm& form, TComponent* c) {
                auto* typed = dynamic_cast<Pointee*>(c);
                static_cast<typename M::Class&>(form).*Field = typed;
                return typed != nullptr;
            }};
}

// Publishes the method `Method`, a TNotifyEvent or TMouseEvent handler of the form.
template <auto Method>
constexpr TPublishedMethod PublishMethod(const char* name) {
    using M = detail::Member<decltype(Method)>;
    using F = typename M::Class;
    if constexpr (std::is_same_v<typename M::Type, void(TObject*)>) {
        return {name, TPropKind::NotifyEvent, [](TForm& form) -> TValue {
                    F* f = &static_cast<F&>(form);
                    return TNotifyEvent([f](TObject* s) { (f->*Method)(s); });
                }};
    } else {
        static_assert(
            std::is_same_v<typename M::Type, void(TObject*, TMouseButton, TShiftState, int, int)>,
            "a published method is a TNotifyEvent or a TMouseEvent handler");
        return {name, TPropKind::MouseEvent, [](TForm& form) -> TValue {
                    F* f = &static_cast<F&>(form);
                    return TMouseEvent([f](TObject* s, TMouseButton b, TShiftState sh, int x,
                                           int y) { (f->*Method)(s, b, sh, x, y); });
                }};
    }
}

// --- The form ------------------------------------------------------------------------------

// A top-level window. Left and Top are its screen position and Width x Height its outer size
// with a classic sizeable frame of FrameBorder pixels on each side and a title bar of
// CaptionHeight pixels, so its client area is (Width - 8) x (Height - 27). Children are placed in
// the client area.
//
// Repainting: invalidated rectangles collect as damage; the application repaints them when no
// input is waiting, painting the form and its controls into the form's framebuffer and presenting
// only the damaged rectangles to the window.
//
// Mouse: a press goes to the topmost, deepest visible control under the pointer, in its own client
// coordinates; that control holds the mouse until all buttons are up. While it does, a press of
// another button goes to it when it is the control under the pointer and is dropped otherwise, so
// a handler never sees a press that would not have reached it.
// OnMouseDown fires for left, right and middle presses; a press of the same button on the same
// control within DoubleClickMs and DoubleClickSlop pixels of the previous press carries ssDouble
// (a third press starts a new pair). OnClick fires when the left button is released over the
// control it was pressed on (anywhere in that control's rectangle; leaving it and coming back
// counts), unless that press was the second of a double click. Other buttons are not presses.
//
// Scrolling (AutoScroll): when the client area is smaller than the extent of the controls (the
// furthest right and bottom edges of the form's children), the form shows a horizontal bar along
// its bottom and a vertical one along its right edge, each taking TScrollBar::Thickness pixels from
// the view; one bar's room can make the other needed. The bars lie above the controls: no press
// on them reaches a control. Scrolling moves the controls' origin, not their Left and Top. The left
// button drags a thumb, pages on the track and steps by LineStep on an arrow, repeating after
// RepeatDelayMs every RepeatEveryMs while held over the part; the wheel scrolls WheelLines lines
// vertically, or horizontally with Shift or when only that bar shows.
class TForm : public TControl {
public:
    static constexpr int FrameBorder = 4;
    static constexpr int CaptionHeight = 19;
    static constexpr std::uint32_t DoubleClickMs = 500;
    static constexpr int DoubleClickSlop = 2;
    static constexpr int LineStep = 8;
    static constexpr int WheelLines = 3;
    static constexpr int RepeatDelayMs = 400;
    static constexpr int RepeatEveryMs = 50;

    explicit TForm(TComponent* owner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    int ClientWidth() const { return Width() - 2 * FrameBorder; }
    int ClientHeight() const { return Height() - 2 * FrameBorder - CaptionHeight; }
    void SetClientWidth(int v) { SetWidth(v + 2 * FrameBorder); }
    void SetClientHeight(int v) { SetHeight(v + 2 * FrameBorder + CaptionHeight); }

    TNotifyEvent OnCreate;
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    bool AutoScroll = true;

    const TScrollBar& HorzScrollBar() const { return hbar_; }
    const TScrollBar& VertScrollBar() const { return vbar_; }
    // The part of the client area that shows the controls: all of it less the scroll bars.
    TRect ViewRect() const;

    // The published fields and methods the form reader binds by name; a form without any
    // publishes an empty table.
    virtual const TPublished& Published() const;

    // Makes the window visible, creating it on first use.
    void Show();
    bool Showing() const { return window_ != nullptr; }
    // Closes the form; closing the main form terminates the application.
    void Close();

    void InvalidateRect(const TRect& r) override;
    void Paint(TCanvas& canvas) override;

    // Handles one event from the form's window.
    void Dispatch(const platform::TEvent& event);
    // Paints and presents the damage; does nothing while the window is hidden.
    void Repaint();
    // Milliseconds until the next timer is due (-1: none), and running those that are due.
    int TimerDelayMs(std::uint64_t nowMs) const;
    void RunTimers(std::uint64_t nowMs);

    static const TPropList Props;
    const TPropList& Properties() const override { return Props; }

protected:
    void ChildOrigin(int& dx, int& dy) const override;

private:
    friend class TApplication;
    TApplication* App() const;
    void UpdateScrollBars();
    void BarMouseDown(TScrollBar& bar, const platform::TEvent& e);
    void BarAct();
    void Wheel(const platform::TEvent& e);
    void Scroll(TScrollBar& bar, int position);
    void MouseDown(const platform::TEvent& e);
    void MouseUp(const platform::TEvent& e);
    void Resized(int clientWidth, int clientHeight);
    void AddDamage(TRect r);

    std::unique_ptr<platform::IWindow> window_;
    TFramebuffer framebuffer_;
    std::vector<TRect> damage_;

    // Scrolling state.
    TScrollBar hbar_{false}, vbar_{true};
    struct {
        TScrollBar* Bar = nullptr;  // the bar being operated with the left button
        TScrollBar::TPart Part = TScrollBar::TPart::None;
        int Grab = 0;      // for a thumb drag: the pointer's offset from the thumb's edge
        int X = 0, Y = 0;  // the pointer
    } barPress_;
    std::uint64_t repeatDueMs_ = 0;

    // Mouse state.
    TControl* capture_ = nullptr;
    unsigned heldButtons_ = 0;  // bits of platform::TButton
    TControl* leftPressed_ = nullptr;
    bool leftPressWasDouble_ = false;
    struct {
        TControl* Target = nullptr;
        platform::TButton Button{};
        int X = 0, Y = 0;
        std::uint32_t TimeMs = 0;
        bool WasDouble = true;  // no pair can start from "nothing"
    } lastPress_;
};

// --- The application -----------------------------------------------------------------------

// The application object: connects to the display, creates forms from their descriptions and
// runs the loop. It owns its forms; the first form created is the main form.
//
// Failures: an exception escaping any handler (OnCreate included) is reported on standard error
// as "<Title>: <message>" and the program goes on. A display that cannot be reached, or a form
// description that cannot be read, is reported the same way and ends the process with exit code 1.
class TApplication : public TComponent {
public:
    explicit TApplication(std::unique_ptr<platform::IPlatform> platform = nullptr);
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }
    static const TPropList Props;
    const TPropList& Properties() const override { return Props; }

    // Connects to the display, unless a platform was given to the constructor.
    void Initialize();

    // Creates a form of class T (constructible from its owner), reads its description -- the
    // resource named after the class in capitals -- and fires OnCreate. The form is stored in
    // `form` before OnCreate runs and stays hidden until Run shows it.
    template <class T>
    void CreateForm(T*& form) {
        auto created = std::make_unique<T>(this);
        form = created.get();
        AddForm(std::move(created));
    }

    // Shows the main form and handles events until the application is terminated.
    void Run();
    // Handles every queued event, then repaints what they changed.
    void ProcessMessages();
    // Waits for one event, handles it and any that follow it, and repaints.
    void HandleMessage();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return mainForm_; }
    // The application's icon, decoded from the resource MAINICON; empty when there is none or it
    // cannot be decoded (which is reported once).
    const platform::TIconImage& Icon();
    platform::IPlatform& Platform();
    const std::string& Title() const { return title_; }

    // Reports `e` on standard error; the caller goes on.
    void HandleException(const std::exception& e);
    // Runs `call`, reporting any exception that escapes it.
    template <class F>
    void Guarded(F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            HandleException(e);
        }
    }

private:
    void AddForm(std::unique_ptr<TForm> form);
    [[noreturn]] void Fatal(const std::string& message);

    std::unique_ptr<platform::IPlatform> platform_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::string title_;
    std::optional<platform::TIconImage> icon_;
};

// The program's application object.
extern TApplication* Application;

}  // namespace vcl
