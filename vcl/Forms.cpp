#include "vcl/Forms.h"

#include "vcl/Scaling.h"

namespace vcl {

namespace {
TForm& AsForm(TComponent& c) { return static_cast<TForm&>(c); }
int IntOf(const TValue& v) { return int(std::get<long>(v)); }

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
     [](TComponent& c, const TValue& v) { AsForm(c).PixelsPerInch = IntOf(v); }},
    {"TextHeight", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).TextHeight = IntOf(v); }},
    {"AutoScroll", TPropKind::Boolean, nullptr,
     [](TComponent& c, const TValue& v) { AsForm(c).AutoScroll = std::get<bool>(v); }},
};

constexpr TPublished noPublished{};
}  // namespace

const TPropList TForm::Props{formProps, &TControl::Props};

TForm::TForm(TComponent* owner)
    : TControl(owner), mouse_(*this, [this](const std::function<void()>& h) { RunHandler(h); }) {
    scrollBars_.Damage = [this](const TRect& r) { AddDamage(r); };
}
TForm::~TForm() = default;

// --- Density ---------------------------------------------------------------------------------

struct TForm::TFormDesign {
    int PixelsPerInch, Width, Height, ClientWidth, ClientHeight, FontHeight, TextHeight;
    std::vector<TDesign> Controls;
};

void TForm::ChangeDensity(int ppi) {
    if (ppi <= 0 || ppi == PixelsPerInch) return;
    const bool first = !design_;
    if (first)
        design_ = std::make_unique<TFormDesign>(
            TFormDesign{PixelsPerInch, Width(), Height(), ClientWidth(), ClientHeight(),
                        Font().Height, TextHeight, CaptureDesign(*this)});
    const TFormDesign& d = *design_;
    const int was = PixelsPerInch;
    frameBorder_ = ScalePosition(4, 96, ppi);
    captionHeight_ = ScalePosition(19, 96, ppi);
    SetBounds(Left(), Top(), ScalePosition(d.Width, d.PixelsPerInch, ppi),
              ScalePosition(d.Height, d.PixelsPerInch, ppi));
    TFont font = Font();
    font.Height = ScaleFontHeight(d.FontHeight, d.PixelsPerInch, ppi);
    SetFont(font);
    TextHeight = ScalePosition(d.TextHeight, d.PixelsPerInch, ppi);
    // The first time, every control stands where it was designed; later, where it stands now.
    auto place = [&](const TControl& c, TPoint design) {
        return first ? TPoint{ScalePosition(design.X, d.PixelsPerInch, ppi),
                              ScalePosition(design.Y, d.PixelsPerInch, ppi)}
                     : TPoint{ScalePosition(c.Left(), was, ppi), ScalePosition(c.Top(), was, ppi)};
    };
    ApplyDesign(d.Controls, {d.ClientWidth, d.ClientHeight}, {ClientWidth(), ClientHeight()},
                d.PixelsPerInch, ppi, place);
    PixelsPerInch = ppi;
    if (window_) {
        framebuffer_.SetSize(ClientWidth(), ClientHeight());
        damage_.clear();
        AddDamage(ClientRect());
        window_->SetClientSize(ClientWidth(), ClientHeight());
    }
}

const TPublished& TForm::Published() const { return noPublished; }

IFormHost& TForm::Host() const {
    auto* host = dynamic_cast<IFormHost*>(Owner());
    if (!host) throw Exception("form '" + Name() + "' has no application to show it");
    return *host;
}

void TForm::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Host().HandleException(e);
    }
}

void TForm::Show() {
    if (window_) return;
    IFormHost& host = Host();
    platform::TWindowOptions options;
    options.Title = Caption();
    options.Left = Left();
    options.Top = Top();
    options.OuterWidth = Width();
    options.OuterHeight = Height();
    options.ClientWidth = ClientWidth();
    options.ClientHeight = ClientHeight();
    options.Icon = host.Icon(ScaleSize(32, 96, PixelsPerInch));
    platform::IPlatform& display = host.Platform();
    mouse_.SetDoubleClick(display.DoubleClickMs(), display.DoubleClickSlop());
    window_ = display.OpenWindow(options);
    framebuffer_.SetSize(ClientWidth(), ClientHeight());
    damage_.clear();
    AddDamage(ClientRect());
    window_->Show();
}

void TForm::Close() {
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
        case TEventKind::DensityChanged: ChangeDensity(e.PixelsPerInch); break;
        case TEventKind::CaptureLost:
            mouse_.CaptureLost();
            scrollBars_.Release();
            break;
        case TEventKind::Empty: break;
    }
}

void TForm::MouseDown(const platform::TEvent& e) {
    if (e.Button == platform::TButton::Other || scrollBars_.Held()) return;
    if (scrollBars_.Contains({e.X, e.Y})) {
        if (!mouse_.Holding() && e.Button == platform::TButton::Left)
            scrollBars_.Press({e.X, e.Y}, Host().Platform().NowMs());
        return;
    }
    mouse_.Press(e);
}

void TForm::MouseUp(const platform::TEvent& e) {
    if (scrollBars_.Held() && e.Button == platform::TButton::Left) {
        scrollBars_.Release();
        return;
    }
    mouse_.Release(e);
}

int TForm::TimerDelayMs() const {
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
    if (damage_.size() > maxRects) {
        TRect all;
        for (const TRect& d : damage_) all = all.Union(d);
        damage_.assign(1, all);
    }
}

void TForm::Paint(TCanvas& canvas) { canvas.FillRect(ClientRect(), Color()); }

// The controls' extent: the furthest right and bottom edges of the form's visible children.
void TForm::UpdateScrollBars() {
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
    UpdateScrollBars();
    if (damage_.empty()) return;
    platform::TPixels px = framebuffer_.Pixels();
    const TRect view = ViewRect();
    for (const TRect& r : damage_) {
        TCanvas canvas(px, r.Intersect(view));
        if (!canvas.IsClippedAway()) PaintTree(canvas);
        TCanvas frame(px, r);
        scrollBars_.Paint(frame, ClientWidth(), ClientHeight());
        window_->Present(px, r);
    }
    damage_.clear();
}

// The framebuffer is resized first: when there is no memory for it, the form keeps its size and
// the error is reported by the caller.
void TForm::Resized(int clientWidth, int clientHeight) {
    if (clientWidth == ClientWidth() && clientHeight == ClientHeight()) return;
    framebuffer_.SetSize(clientWidth, clientHeight);
    SetBounds(Left(), Top(), clientWidth + 2 * frameBorder_,
              clientHeight + 2 * frameBorder_ + captionHeight_);
    damage_.clear();
    AddDamage(ClientRect());
    UpdateScrollBars();
}

}  // namespace vcl
