#include "vcl/Forms.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "vcl/FormReader.h"
#include "vcl/Icon.h"
#include "vcl/Resources.h"

namespace vcl {

const TPublishedMethod* TPublished::FindMethod(std::string_view name) const {
    for (const TPublishedMethod& m : Methods)
        if (name == m.Name) return &m;
    return nullptr;
}

// --- TForm ---------------------------------------------------------------------------------

namespace {
TForm& F(TComponent& c) { return static_cast<TForm&>(c); }

const TPropInfo formProps[] = {
    {"ClientWidth", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { F(c).SetClientWidth(int(std::get<long>(v))); }},
    {"ClientHeight", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { F(c).SetClientHeight(int(std::get<long>(v))); }},
    {"OldCreateOrder", TPropKind::Boolean, nullptr,
     [](TComponent& c, const TValue& v) { F(c).OldCreateOrder = std::get<bool>(v); }},
    {"OnCreate", TPropKind::NotifyEvent, nullptr,
     [](TComponent& c, const TValue& v) { F(c).OnCreate = std::get<TNotifyEvent>(v); }},
    {"PixelsPerInch", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { F(c).PixelsPerInch = int(std::get<long>(v)); }},
    {"TextHeight", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { F(c).TextHeight = int(std::get<long>(v)); }},
    {"AutoScroll", TPropKind::Boolean, nullptr,
     [](TComponent& c, const TValue& v) { F(c).AutoScroll = std::get<bool>(v); }},
};

constexpr TPublished noPublished{};

TShiftState ShiftOf(unsigned modifiers, unsigned heldButtons) {
    unsigned bits = 0;
    if (modifiers & platform::modShift) bits |= ssShift;
    if (modifiers & platform::modCtrl) bits |= ssCtrl;
    if (modifiers & platform::modAlt) bits |= ssAlt;
    if (heldButtons & 1u << int(platform::TButton::Left)) bits |= ssLeft;
    if (heldButtons & 1u << int(platform::TButton::Right)) bits |= ssRight;
    if (heldButtons & 1u << int(platform::TButton::Middle)) bits |= ssMiddle;
    return bits;
}

TMouseButton MouseButtonOf(platform::TButton b) {
    switch (b) {
        case platform::TButton::Right: return mbRight;
        case platform::TButton::Middle: return mbMiddle;
        default: return mbLeft;
    }
}
}  // namespace

const TPropList TForm::Props{formProps, &TControl::Props};

TForm::TForm(TComponent* owner) : TControl(owner) {}
TForm::~TForm() = default;

const TPublished& TForm::Published() const { return noPublished; }

TApplication* TForm::App() const { return static_cast<TApplication*>(Owner()); }

void TForm::Show() {
    if (window_) return;
    platform::TWindowOptions options;
    options.Title = Caption();
    options.Left = Left();
    options.Top = Top();
    options.ClientWidth = ClientWidth();
    options.ClientHeight = ClientHeight();
    options.Icon = App()->Icon();
    window_ = App()->Platform().CreateWindow(options);
    framebuffer_.SetSize(ClientWidth(), ClientHeight());
    damage_.clear();
    AddDamage(ClientRect());
    window_->Show();
}

// --- Scrolling -------------------------------------------------------------------------------

TRect TForm::ViewRect() const {
    return {0, 0, ClientWidth() - (vbar_.Visible() ? TScrollBar::Thickness : 0),
            ClientHeight() - (hbar_.Visible() ? TScrollBar::Thickness : 0)};
}

void TForm::ChildOrigin(int& dx, int& dy) const {
    dx -= hbar_.Position();
    dy -= vbar_.Position();
}

void TForm::UpdateScrollBars() {
    int extentW = 0, extentH = 0;
    for (const TControl* c : Controls())
        if (c->Visible()) {
            extentW = std::max(extentW, c->Left() + c->Width());
            extentH = std::max(extentH, c->Top() + c->Height());
        }
    const int cw = ClientWidth(), ch = ClientHeight(), t = TScrollBar::Thickness;
    bool horz = false, vert = false;
    for (int pass = 0; AutoScroll && pass < 2; ++pass) {  // one bar's room may call for the other
        horz = extentW > cw - (vert ? t : 0);
        vert = extentH > ch - (horz ? t : 0);
    }
    auto before = std::tuple(hbar_.Visible(), vbar_.Visible(), hbar_.Position(), vbar_.Position(),
                             hbar_.Rect(), vbar_.Rect());
    hbar_.SetVisible(horz);
    vbar_.SetVisible(vert);
    TRect view = ViewRect();
    hbar_.Layout({0, view.Bottom, view.Right, ch}, horz ? extentW : 0, view.Width());
    vbar_.Layout({view.Right, 0, cw, view.Bottom}, vert ? extentH : 0, view.Height());
    if (before != std::tuple(hbar_.Visible(), vbar_.Visible(), hbar_.Position(), vbar_.Position(),
                             hbar_.Rect(), vbar_.Rect()))
        AddDamage({0, 0, cw, ch});
}

void TForm::Scroll(TScrollBar& bar, int position) {
    if (bar.SetPosition(position)) AddDamage({0, 0, ClientWidth(), ClientHeight()});
}

// A left press on a scroll bar: grabs its thumb, or steps and starts repeating.
void TForm::BarMouseDown(TScrollBar& bar, const platform::TEvent& e) {
    TScrollBar::TPart part = bar.PartAt(e.X, e.Y);
    barPress_ = {&bar, part, 0, e.X, e.Y};
    if (part == TScrollBar::TPart::Thumb) {
        TRect thumb = bar.PartRect(part);
        barPress_.Grab = &bar == &vbar_ ? e.Y - thumb.Top : e.X - thumb.Left;
    } else {
        bar.SetPressed(part);
        BarAct();
        repeatDueMs_ = App()->Platform().NowMs() + RepeatDelayMs;
    }
    AddDamage(bar.Rect());
}

// One step of a held arrow or track, if the pointer is still over the part.
void TForm::BarAct() {
    TScrollBar& bar = *barPress_.Bar;
    if (bar.PartAt(barPress_.X, barPress_.Y) != barPress_.Part) return;
    using P = TScrollBar::TPart;
    switch (barPress_.Part) {
        case P::LessArrow: Scroll(bar, bar.Position() - LineStep); break;
        case P::MoreArrow: Scroll(bar, bar.Position() + LineStep); break;
        case P::LessTrack: Scroll(bar, bar.Position() - bar.Page()); break;
        case P::MoreTrack: Scroll(bar, bar.Position() + bar.Page()); break;
        default: break;
    }
}

int TForm::TimerDelayMs(std::uint64_t nowMs) const {
    if (!repeatDueMs_) return -1;
    return repeatDueMs_ <= nowMs ? 0 : int(repeatDueMs_ - nowMs);
}

void TForm::RunTimers(std::uint64_t nowMs) {
    if (!repeatDueMs_ || nowMs < repeatDueMs_ || !barPress_.Bar) return;
    BarAct();
    repeatDueMs_ = nowMs + RepeatEveryMs;
}

void TForm::Wheel(const platform::TEvent& e) {
    int vertical = e.WheelY, horizontal = e.WheelX;
    if ((e.Modifiers & platform::modShift) || !vbar_.Visible()) std::swap(vertical, horizontal);
    if (vertical) Scroll(vbar_, vbar_.Position() + vertical * WheelLines * LineStep);
    if (horizontal) Scroll(hbar_, hbar_.Position() + horizontal * WheelLines * LineStep);
}

void TForm::Close() {
    if (App() && App()->MainForm() == this) App()->Terminate();
}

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
        hbar_.Paint(frame);
        vbar_.Paint(frame);
        if (hbar_.Visible() && vbar_.Visible())
            frame.FillRect({view.Right, view.Bottom, ClientWidth(), ClientHeight()}, clBtnFace);
        window_->Present(px, r);
    }
    damage_.clear();
}

void TForm::Resized(int clientWidth, int clientHeight) {
    if (clientWidth == ClientWidth() && clientHeight == ClientHeight()) return;
    SetBounds(Left(), Top(), clientWidth + 2 * FrameBorder,
              clientHeight + 2 * FrameBorder + CaptionHeight);
    framebuffer_.SetSize(ClientWidth(), ClientHeight());
    damage_.clear();
    AddDamage(ClientRect());
    UpdateScrollBars();
}

void TForm::Dispatch(const platform::TEvent& e) {
    using platform::TEventKind;
    switch (e.Kind) {
        case TEventKind::ButtonDown: MouseDown(e); break;
        case TEventKind::ButtonUp: MouseUp(e); break;
        case TEventKind::Exposed: AddDamage(e.Area); break;
        case TEventKind::Resize: Resized(e.Width, e.Height); break;
        case TEventKind::Close: Close(); break;
        case TEventKind::Motion:
            if (barPress_.Bar) {
                barPress_.X = e.X;
                barPress_.Y = e.Y;
                if (barPress_.Part == TScrollBar::TPart::Thumb) {
                    TScrollBar& bar = *barPress_.Bar;
                    TRect track = bar.PartRect(TScrollBar::TPart::LessArrow);
                    int offset = &bar == &vbar_ ? e.Y - track.Bottom : e.X - track.Right;
                    Scroll(bar, bar.PositionForThumbOffset(offset - barPress_.Grab));
                }
            }
            break;
        case TEventKind::Wheel: Wheel(e); break;
        case TEventKind::Empty: break;
    }
}

void TForm::MouseDown(const platform::TEvent& e) {
    if (e.Button == platform::TButton::Other || barPress_.Bar) return;
    TScrollBar* bar = hbar_.PartAt(e.X, e.Y) != TScrollBar::TPart::None   ? &hbar_
                      : vbar_.PartAt(e.X, e.Y) != TScrollBar::TPart::None ? &vbar_
                                                                          : nullptr;
    if (bar) {  // the scroll bars lie above the controls and take no chord
        if (!capture_ && e.Button == platform::TButton::Left) BarMouseDown(*bar, e);
        return;
    }
    int x = e.X, y = e.Y;
    TControl* target = ControlAt(x, y);
    if (capture_ && target != capture_) return;  // a chord away from the holder
    bool isDouble = !lastPress_.WasDouble && lastPress_.Target == target &&
                    lastPress_.Button == e.Button &&
                    e.TimeMs - lastPress_.TimeMs <= DoubleClickMs &&
                    std::abs(e.X - lastPress_.X) <= DoubleClickSlop &&
                    std::abs(e.Y - lastPress_.Y) <= DoubleClickSlop;
    lastPress_ = {target, e.Button, e.X, e.Y, e.TimeMs, isDouble};
    capture_ = target;
    heldButtons_ |= 1u << int(e.Button);
    if (e.Button == platform::TButton::Left) {
        leftPressed_ = target;
        leftPressWasDouble_ = isDouble;
    }
    TShiftState shift = ShiftOf(e.Modifiers, heldButtons_).Bits() | (isDouble ? ssDouble : 0u);
    if (target->OnMouseDown)
        App()->Guarded([&] { target->OnMouseDown(target, MouseButtonOf(e.Button), shift, x, y); });
}

void TForm::MouseUp(const platform::TEvent& e) {
    if (barPress_.Bar && e.Button == platform::TButton::Left) {
        barPress_.Bar->SetPressed(TScrollBar::TPart::None);
        AddDamage(barPress_.Bar->Rect());
        barPress_ = {};
        repeatDueMs_ = 0;
        return;
    }
    unsigned bit = 1u << int(e.Button);
    if (e.Button == platform::TButton::Other || !(heldButtons_ & bit)) return;
    heldButtons_ &= ~bit;
    if (!heldButtons_) capture_ = nullptr;
    if (e.Button != platform::TButton::Left || !leftPressed_) return;
    TControl* pressed = leftPressed_;
    leftPressed_ = nullptr;
    if (leftPressWasDouble_) return;
    int dx = 0, dy = 0;
    pressed->OffsetIn(this, dx, dy);
    if (pressed->ClientRect().Contains(e.X - dx, e.Y - dy) && pressed->OnClick)
        App()->Guarded([&] { pressed->OnClick(pressed); });
}

// --- TApplication --------------------------------------------------------------------------

namespace {
TApplication theApplication;
}
TApplication* Application = &theApplication;

const TPropList TApplication::Props{{}, nullptr};

TApplication::TApplication(std::unique_ptr<platform::IPlatform> platform)
    : platform_(std::move(platform)), title_(platform::ProgramName()) {}

// The forms' windows belong to the platform, so they go first.
TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() {
    if (platform_) return;
    TFontFace::Prefetch(TFont{});  // the usual form font, found while the display connects
    try {
        platform_ = platform::OpenPlatform();
    } catch (const std::exception& e) {
        Fatal(e.what());
    }
}

platform::IPlatform& TApplication::Platform() {
    Initialize();
    return *platform_;
}

void TApplication::AddForm(std::unique_ptr<TForm> owned) {
    TForm* form = owned.get();
    std::string name = form->ClassName();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    const TResource* description = FindResource(name);
    if (!description) Fatal("the program has no form description " + name);
    try {
        ReadForm(*form, description->Text(), description->Source);
        TFontFace::For(form->Font());  // a missing font is reported now, not at every paint
    } catch (const std::exception& e) {
        Fatal(e.what());
    }
    InsertComponent(std::move(owned));
    if (!mainForm_) mainForm_ = form;
    if (form->OnCreate) Guarded([&] { form->OnCreate(form); });
}

const platform::TIconImage& TApplication::Icon() {
    if (!icon_) {
        icon_.emplace();
        if (const TResource* r = FindResource("MAINICON"))
            Guarded([&] { *icon_ = DecodeIcon({r->Data, r->Size}); });
    }
    return *icon_;
}

void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->Show();
    ProcessMessages();
    while (!terminated_) HandleMessage();
}

void TApplication::ProcessMessages() {
    if (!mainForm_ || !mainForm_->window_) return;
    platform::TEvent e;
    while (!terminated_ && mainForm_->window_->NextEvent(e, 0)) mainForm_->Dispatch(e);
    mainForm_->RunTimers(platform_->NowMs());
    Guarded([&] { mainForm_->Repaint(); });
}

void TApplication::HandleMessage() {
    if (!mainForm_ || !mainForm_->window_) return;
    platform::TEvent e;
    int wait = mainForm_->TimerDelayMs(platform_->NowMs());
    if (mainForm_->window_->NextEvent(e, wait)) mainForm_->Dispatch(e);
    ProcessMessages();
}

void TApplication::HandleException(const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), e.what());
    std::fflush(stderr);
}

void TApplication::Fatal(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), message.c_str());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace vcl
