// Forms: a top-level window holding a control tree, which it paints into its own framebuffer and
// feeds with its window's events.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "vcl/Accessibility.h"
#include "vcl/Controls.h"
#include "vcl/FormScrollBars.h"
#include "vcl/MouseRouting.h"
#include "vcl/Published.h"
#include "vcl/platform/Platform.h"

namespace vcl {

class TForm;

// The accessible tree of `form` as it stands (Accessibility.h): the form is the window, its bounds
// its client area, the view what its scroll bars leave showing.
platform::TAccessibleTree AccessibleTree(const TForm& form);

// What a form needs from the object that owns it (the application): the display, the icon for
// its window, someone to report an exception that escapes a handler, and to be told when it
// closes.
class IFormHost {
public:
    virtual platform::IPlatform& Platform() = 0;
    // The program's icon in the size the resource offers closest to `size` pixels square.
    virtual const platform::TIconImage& Icon(int size) = 0;
    virtual void HandleException(const std::exception& e) = 0;
    virtual void FormClosed(TForm& form) = 0;

protected:
    ~IFormHost() = default;
};

// A top-level window. Left and Top are its screen position and Width x Height its outer size
// with a classic sizeable frame of FrameBorder() pixels on each side and a title bar of
// CaptionHeight() pixels (4 and 19 at 96 pixels per inch), so its client area is (Width - 8) x
// (Height - 27) at design size. Children are placed in the client area. The form's owner, when it
// is an IFormHost, provides the display.
//
// Scale: the form is designed at PixelsPerInch (96 is ScaleOne, 100 %). Loaded takes the design
// when the description has been read; ChangeScale lays the form out at another scale (in 120ths)
// by the rules of Scaling.h: its size, frame and font and every control's bounds and font. The
// application does so before OnCreate when the display's scale differs, and the form does so again
// when the display reports a new one, keeping the state.
//
// Repainting: invalidated rectangles collect as damage; the form repaints them when asked (the
// application asks when no input is waiting), painting the form and its controls into the form's
// framebuffer and presenting only the damaged rectangles to the window. Then it offers the window
// its accessible tree (Accessibility.h), which the window takes only while an assistive tool
// reads it: after any damage, and after the window reported that one wants it.
//
// Mouse: presses and releases go to the controls by the rules of TMouseRouter, except over the
// scroll bars (AutoScroll): those lie above the controls, take the left button alone and no
// chord, and no press on them reaches a control; a left press while a bar is held lets the bar go
// first (its release was lost). Scrolling moves the controls' origin, not their Left and Top; the
// bars' behaviour is TFormScrollBars', and their thickness is scaled with the form.
class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    int FrameBorder() const { return frameBorder_; }
    int CaptionHeight() const { return captionHeight_; }
    // The client area within the frame; none (0) when the form is smaller than its frame, as a
    // description that gives no size leaves it.
    int ClientWidth() const { return std::max(0, Width() - 2 * frameBorder_); }
    int ClientHeight() const { return std::max(0, Height() - 2 * frameBorder_ - captionHeight_); }
    void SetClientWidth(int v) { SetWidth(v + 2 * frameBorder_); }
    void SetClientHeight(int v) { SetHeight(v + 2 * frameBorder_ + captionHeight_); }

    // Takes the design of the form as it stands (the description's); the reader calls it.
    void Loaded();
    // Lays the form out at `scale` (120ths). Nothing changes for a scale outside
    // platform::MinScale .. MaxScale, or when there is no memory for the new size.
    void ChangeScale(int scale);
    int Scale() const { return scale_; }

    TNotifyEvent OnCreate;
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    bool AutoScroll = true;

    const TScrollBar& HorzScrollBar() const { return scrollBars_.Horz(); }
    const TScrollBar& VertScrollBar() const { return scrollBars_.Vert(); }
    // The part of the client area that shows the controls: all of it less the scroll bars.
    TRect ViewRect() const { return scrollBars_.ViewRect(ClientWidth(), ClientHeight()); }

    // The published fields and methods the form reader binds by name; a form without any
    // publishes an empty table.
    virtual const TPublished& Published() const;

    // Makes the window visible, creating it on first use.
    void Show();
    bool Showing() const { return window_ != nullptr; }
    // Closes the form, telling its host.
    void Close();

    void InvalidateRect(const TRect& r) override;
    void Paint(TCanvas& canvas) override;

    // Waits up to `timeoutMs` (0: not at all, -1: as long as it takes) for an event of the form's
    // window and handles it. Returns false when none came in time or the form is not showing.
    bool HandleNextEvent(int timeoutMs);
    // Handles one event as if the window had sent it.
    void Dispatch(const platform::TEvent& event);
    // Paints and presents the damage and offers the window the accessible tree; does nothing
    // while the window is hidden.
    void Repaint();
    // Milliseconds until the next timer is due (-1: none), and running those that are due.
    int TimerDelayMs() const;
    void RunTimers();

    static const TPropList Props;
    const TPropList& Properties() const override { return Props; }

protected:
    TPoint ChildOrigin() const override { return scrollBars_.Origin(); }

private:
    IFormHost& Host() const;
    void RunHandler(const std::function<void()>& handler);
    void UpdateScrollBars();
    void MouseDown(const platform::TEvent& e);
    void MouseUp(const platform::TEvent& e);
    void Resized(int clientWidth, int clientHeight);
    void AddDamage(TRect r);

    int frameBorder_ = 4, captionHeight_ = 19;
    int scale_ = platform::ScaleOne;
    struct TFormDesign;
    std::unique_ptr<TFormDesign> design_;  // taken when the description has been read

    std::unique_ptr<platform::IWindow> window_;
    TFramebuffer framebuffer_;
    std::vector<TRect> damage_;
    TAccessibleSource accessible_{[this] { return AccessibleTree(*this); }};
    bool accessibleWanted_ = false;
    bool iconOffered_ = false;  // after the first frame, once per window
    TFormScrollBars scrollBars_;
    TMouseRouter mouse_;
};

}  // namespace vcl
