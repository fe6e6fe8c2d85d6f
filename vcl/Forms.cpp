#include "vcl/Forms.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "vcl/FormReader.h"
#include "vcl/Resources.h"

namespace vcl {

const TPublishedField* TPublished::FindField(std::string_view name) const {
    for (const TPublishedField& f : Fields)
        if (name == f.Name) return &f;
    return nullptr;
}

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
    platform::TWindowSpec spec;
    spec.Title = Caption();
    spec.Left = Left();
    spec.Top = Top();
    spec.ClientWidth = ClientWidth();
    spec.ClientHeight = ClientHeight();
    window_ = App()->Platform().CreateWindow(spec);
    framebuffer_.SetSize(ClientWidth(), ClientHeight());
    damage_.clear();
    AddDamage(ClientRect());
    window_->Show();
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
    if (!window_ || damage_.empty()) return;
    platform::TPixels px = framebuffer_.Pixels();
    for (const TRect& r : damage_) {
        TCanvas canvas(px, r);
        PaintTree(canvas);
        window_->Present(px, r);
        presentedBytes_ += std::uint64_t(r.Area()) * 4;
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
        case TEventKind::Wheel:
        case TEventKind::Empty: break;
    }
}

void TForm::MouseDown(const platform::TEvent& e) {
    if (e.Button == platform::TButton::Other) return;
    int x = e.X, y = e.Y;
    TControl* target = ControlAt(x, y);
    if (capture_ && target != capture_) return;  // a chord away from the holder
    bool isDouble = !lastPress_.WasDouble && lastPress_.Target == target &&
                    lastPress_.Button == e.Button && e.TimeMs - lastPress_.TimeMs <= DoubleClickMs &&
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

void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->Show();
    ProcessMessages();
    while (!terminated_) HandleMessage();
}

void TApplication::ProcessMessages() {
    if (!mainForm_ || !mainForm_->window_) return;
    platform::TEvent e;
    while (!terminated_ && mainForm_->window_->NextEvent(e, false)) mainForm_->Dispatch(e);
    Guarded([&] { mainForm_->Repaint(); });
}

void TApplication::HandleMessage() {
    if (!mainForm_ || !mainForm_->window_) return;
    platform::TEvent e;
    if (mainForm_->window_->NextEvent(e, true)) mainForm_->Dispatch(e);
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
