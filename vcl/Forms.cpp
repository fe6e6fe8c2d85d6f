/*
 * Runs a form between its window and its controls: events come in, damage collects, and Repaint
 * turns it into presented pixels. HandleNextEvent gives an event to Dispatch, which passes it to
 * the scroll bars, the mouse router, the damage list or the size and scale code. A showing form
 * that changes size resizes its framebuffer first and then damages the whole client area, since
 * the new pixels are undefined until painted. The client size is derived from the outer size and
 * the frame, so frame values must be set before the bounds.
 */
#include "vcl/Forms.h"

#include "vcl/Scaling.h"

namespace vcl {

platform::TAccessibleTree AccessibleTree(const TForm& form) {
    return AccessibleTree(TAccessibleWindow{form, form.ClientWidth(), form.ClientHeight(),
                                            form.ViewRect(), form.Showing()});
}

namespace {
// The cast is unchecked: the setters below may be given nothing but a TForm.
TForm& AsForm(TComponent& c) { return static_cast<TForm&>(c); }

const TPropInfo formProps[] = {
    {"ClientWidth", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).SetClientWidth(IntOf(v)); }, 0, MaxSize},
    {"ClientHeight", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).SetClientHeight(IntOf(v)); }, 0, MaxSize},
    {"OldCreateOrder", TPropKind::Boolean, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).OldCreateOrder = std::get<bool>(v); }},
    {"OnCreate", TPropKind::NotifyEvent, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).OnCreate = std::get<TNotifyEvent>(v); }},
    {"PixelsPerInch", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).PixelsPerInch = IntOf(v); }, MinPixelsPerInch,
     MaxPixelsPerInch},
    {"TextHeight", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).TextHeight = IntOf(v); }, 0, MaxSize},
    {"AutoScroll", TPropKind::Boolean, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).AutoScroll = std::get<bool>(v); }},
};

constexpr TPublished noPublished{};
}  // namespace

const TPropList TForm::Props{formProps, &TControl::Props};

TForm::TForm(TComponent* owner)
    : TControl(owner), mouse_(*this, [this](const std::function<void()>& h) { RunHandler(h); }) {
    // Scrolling reaches the screen by this route alone: the bars report what changed and the next
    // Repaint paints it. The callback holds this form's address.
    scrollBars_.Damage = [this](const TRect& r) { AddDamage(r); };
}
TForm::~TForm() = default;

// --- Scale -----------------------------------------------------------------------------------

struct TForm::TFormDesign {
    // Scale is the scale, in 120ths, at which the other measurements were taken.
    int Scale, Width, Height, ClientWidth, ClientHeight, FontHeight, TextHeight;
    std::vector<TDesign> Controls;
};

void TForm::Loaded() {
    // Converts pixels per inch to 120ths: 96 gives 120 and 144 gives 180.
    scale_ = ScalePosition(PixelsPerInch, 96, platform::ScaleOne);
    design_ = std::make_unique<TFormDesign>(TFormDesign{scale_, Width(), Height(), ClientWidth(),
                                                        ClientHeight(), Font().Height, TextHeight,
                                                        CaptureDesign(*this, scale_)});
}

// Computes every size from the stored design rather than from the present one, so rounding does
// not build up over repeated changes. From scale 120 to 180, a client width of 400 becomes 600;
// with a border of 6 the outer width is 612, from which ClientWidth() gets 600 back.
void TForm::ChangeScale(int scale) {
    if (scale < platform::MinScale || scale > platform::MaxScale || scale == scale_) return;
    if (!design_) Loaded();  // a form built in code: as it stands
    TFormDesign& d = *design_;
    const int border = ScalePosition(platform::ClassicBorder, platform::ScaleOne, scale);
    const int caption = ScalePosition(platform::ClassicCaption, platform::ScaleOne, scale);
    const TPoint client{ScalePosition(d.ClientWidth, d.Scale, scale),
                        ScalePosition(d.ClientHeight, d.Scale, scale)};
    const int width = client.X + 2 * border, height = client.Y + 2 * border + caption;
    // The one allocation comes first: without memory for it, the form stays as it was.
    if (window_) framebuffer_.SetSizeUnpainted(client.X, client.Y);  // all damaged below

    // Must be read before the frame and bounds change, because ClientWidth() and ClientHeight()
    // are computed from them.
    const TPoint clientNow{ClientWidth(), ClientHeight()};
    frameBorder_ = border;
    captionHeight_ = caption;
    SetBounds(Left(), Top(), width, height);
    TFont font = Font();
    font.Height = ScaleFontHeight(d.FontHeight, d.Scale, scale);
    SetFont(font);
    TextHeight = ScalePosition(d.TextHeight, d.Scale, scale);
    scrollBars_.SetThickness(ScaleSize(TScrollBar::DefaultThickness, platform::ScaleOne, scale));
    ApplyDesign(d.Controls, {d.ClientWidth, d.ClientHeight}, clientNow, client, d.Scale, scale_,
                scale);
    // Set only now, since ApplyDesign needs both the scale being left and the new one.
    scale_ = scale;
    PixelsPerInch = ScalePosition(96, platform::ScaleOne, scale);
    if (window_) {
        // Older rectangles refer to the previous layout; the full client area replaces them.
        damage_.clear();
        AddDamage(ClientRect());
        window_->SetClientSize(ClientWidth(), ClientHeight());
    }
}

const TPublished& TForm::Published() const { return noPublished; }

// A form without an owner fails here as well, since the cast of a null pointer gives null.
IFormHost& TForm::Host() const {
    auto* host = dynamic_cast<IFormHost*>(Owner());
    if (!host) throw Exception("form '" + Name() + "' has no application to show it");
    return *host;
}

// Keeps a handler's exception from unwinding into the event loop by giving it to the host. Only
// types derived from std::exception are caught; others pass through.
void TForm::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Host().HandleException(e);
    }
}

void TForm::Show() {
    if (window_) return;
    // Fetched before anything changes, so a form without a host throws here and stays as it was.
    IFormHost& host = Host();
    platform::TWindowOptions options;
    options.Title = Caption();
    options.Left = Left();
    options.Top = Top();
    options.OuterWidth = Width();
    options.OuterHeight = Height();
    options.ClientWidth = ClientWidth();
    options.ClientHeight = ClientHeight();
    platform::IPlatform& display = host.Platform();
    mouse_.SetDoubleClick(display.DoubleClickMs(), display.DoubleClickSlop());
    window_ = display.OpenWindow(options);
    framebuffer_.SetSizeUnpainted(ClientWidth(), ClientHeight());  // all damaged below
    damage_.clear();
    AddDamage(ClientRect());
    window_->Show();
}

void TForm::Close() {
    // Without a host this does nothing, where Host() would throw. The window is not destroyed
    // here; the host is only told.
    if (auto* host = dynamic_cast<IFormHost*>(Owner())) host->FormClosed(*this);
}

// --- Events --------------------------------------------------------------------------------

bool TForm::HandleNextEvent(int timeoutMs) {
    platform::TEvent e;
    if (!window_ || !window_->NextEvent(e, timeoutMs)) return false;
    Dispatch(e);
    return true;
}

void TForm::Dispatch(const platform::TEvent& e) {
    using platform::TEventKind;
    switch (e.Kind) {
        case TEventKind::ButtonDown: MouseDown(e); break;
        case TEventKind::ButtonUp: MouseUp(e); break;
        case TEventKind::Motion: scrollBars_.Move({e.X, e.Y}); break;
        case TEventKind::Wheel:
            scrollBars_.Wheel(e.WheelX, e.WheelY, (e.Modifiers & ssShift) != 0);
            break;
        case TEventKind::Exposed: AddDamage(e.Area); break;
        case TEventKind::Resize: Resized(e.Width, e.Height); break;
        case TEventKind::Close: Close(); break;
        case TEventKind::DensityChanged: ChangeScale(e.Scale); break;
        // Lets the next Repaint run to its end even when there is no damage.
        case TEventKind::AccessibleWanted: accessibleWanted_ = true; break;
        case TEventKind::CaptureLost:
            // Either the router or a bar may be following a press, so both let go.
            mouse_.CaptureLost();
            scrollBars_.Release();
            break;
        case TEventKind::Empty: break;
    }
}

void TForm::MouseDown(const platform::TEvent& e) {
    if (e.Button == platform::TButton::Other) return;
    // Having let the bar go, the press carries on below as a new one and may land on a bar or a
    // control.
    if (scrollBars_.Held() && e.Button == platform::TButton::Left) scrollBars_.Release();  // lost
    if (scrollBars_.Held()) return;
    if (scrollBars_.Contains({e.X, e.Y})) {
        // While a control holds the mouse, a press on a bar is dropped, not passed on to the
        // router.
        if (!mouse_.Holding() && e.Button == platform::TButton::Left)
            scrollBars_.Press({e.X, e.Y}, Host().Platform().NowMs());
        return;
    }
    mouse_.Press(e);
}

void TForm::MouseUp(const platform::TEvent& e) {
    // Decided by who holds the press, not by the pointer's position: a press begun on a control
    // still ends in the router when released over a bar.
    if (scrollBars_.Held() && e.Button == platform::TButton::Left) {
        scrollBars_.Release();
        return;
    }
    mouse_.Release(e);
}

int TForm::TimerDelayMs() const {
    // The window is tested first, so a form that is not showing needs no host here.
    return window_ ? scrollBars_.TimerDelayMs(Host().Platform().NowMs()) : -1;
}

void TForm::RunTimers() {
    if (window_) scrollBars_.RunTimers(Host().Platform().NowMs());
}

// --- Painting ------------------------------------------------------------------------------

void TForm::InvalidateRect(const TRect& r) { AddDamage(r); }

// Keeps the damage as a few rectangles: a new one merges with any it would not grow by more than
// the two areas together, so nearby changes coalesce while distant ones stay apart.
void TForm::AddDamage(TRect r) {
    r = r.Intersect({0, 0, ClientWidth(), ClientHeight()});
    if (r.IsEmpty()) return;
    // Starts over after each merge, because the grown rectangle may now absorb one already passed,
    // and erase invalidates the iterator. It ends because each merge shortens the list. Two 10 x
    // 10 rectangles side by side merge (200 <= 100 + 100); in opposite corners of a 100 x 100 area
    // they do not (10000 > 200).
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = damage_.begin(); it != damage_.end(); ++it) {
            TRect u = it->Union(r);
            if (u.Area() <= it->Area() + r.Area()) {
                r = u;
                damage_.erase(it);
                merged = true;
                break;
            }
        }
    }
    damage_.push_back(r);
    constexpr std::size_t maxRects = 8;
    // A ninth rectangle collapses the list into one that covers them all, trading extra painting
    // for a bounded list.
    if (damage_.size() > maxRects) {
        TRect all;
        for (const TRect& d : damage_) all = all.Union(d);
        damage_.assign(1, all);
    }
}

void TForm::Paint(TCanvas& canvas) { canvas.FillRect(ClientRect(), Color()); }

// The controls' extent: the furthest right and bottom edges of the form's visible children.
void TForm::UpdateScrollBars() {
    // Starting from 0 means controls wholly left of or above the origin add nothing. Scrolling
    // leaves Left and Top alone, so the extent does not depend on the scroll position.
    int extentW = 0, extentH = 0;
    for (const TControl* c : Controls())
        if (c->Visible()) {
            extentW = std::max(extentW, c->Left() + c->Width());
            extentH = std::max(extentH, c->Top() + c->Height());
        }
    scrollBars_.Layout(ClientWidth(), ClientHeight(), extentW, extentH, AutoScroll);
}

void TForm::Repaint() {
    if (!window_) return;
    // Comes before the test for damage, because laying out the bars can itself add some.
    UpdateScrollBars();
    if (damage_.empty() && !accessibleWanted_) return;
    const std::optional<platform::TPixels> target =
        window_->PaintTarget(ClientWidth(), ClientHeight());
    platform::TPixels px = target ? *target : framebuffer_.Pixels();
    const TRect view = ViewRect();
    // Painting must not invalidate anything: AddDamage would change the vector this loop is
    // walking.
    for (const TRect& r : damage_) {
        // Controls are clipped to the view so that they cannot paint over the bars, which get the
        // whole damaged rectangle.
        TCanvas canvas(px, r.Intersect(view));
        if (!canvas.IsClippedAway()) PaintTree(canvas);
        TCanvas frame(px, r);
        scrollBars_.Paint(frame, ClientWidth(), ClientHeight());
        window_->Present(px, r);
    }
    if (!damage_.empty() && !iconOffered_) {
        iconOffered_ = true;
        const int size = ScaleSize(32, platform::ScaleOne, scale_);
        window_->SetIcon([this, size] { return Host().Icon(size); });
    }
    // Cleared only after everything is presented, so an exception while painting leaves the damage
    // for another attempt.
    damage_.clear();
    accessibleWanted_ = false;
    window_->AccessibleChanged(accessible_);
}

// The framebuffer is resized first: when there is no memory for it, the form keeps its size and
// the error is reported by the caller.
void TForm::Resized(int clientWidth, int clientHeight) {
    // A report of the size the form already has, as after ChangeScale has set it, costs no
    // repaint.
    if (clientWidth == ClientWidth() && clientHeight == ClientHeight()) return;
    framebuffer_.SetSizeUnpainted(clientWidth, clientHeight);  // all damaged below
    SetBounds(Left(), Top(), clientWidth + 2 * frameBorder_,
              clientHeight + 2 * frameBorder_ + captionHeight_);
    damage_.clear();
    AddDamage(ClientRect());
    UpdateScrollBars();
}

}  // namespace vcl
