// The Windows backend, on the Win32 API: the shell around the translation of Win32Events, holding
// every side effect. The window keeps a 32-bit top-down DIB section in the layer's own pixel
// layout: Present copies the damaged rows into it and blits them, and WM_PAINT repaints from it,
// so the window never waits for the layer to show what it already drew. Only Present fills the
// DIB: before the first Present, and in a resized window until the layer has presented its new
// size, the window shows what the system leaves there; the backend has no colour of its own.
//
// Live resizing. While the user drags the frame or has the window menu open, Windows runs a
// message loop of its own inside DispatchMessage and returns only when the drag or the menu ends.
// The message pump therefore runs on a fiber of its own: the window procedure queues each event
// and, when that happens inside such a loop, switches back to the layer's fiber, which handles
// the event, repaints and asks for the next one by switching back into the loop. A timer during
// the loop lets the layer's own timeouts (scroll bar repeats) run on time. Fibers keep all of this
// on one thread, so the layer stays single-threaded, and the seam needs no callback into the
// layer; a timer-driven repaint from the window procedure alone could not reach the layer without
// one.
//
// Messages from other processes. The system sends WM_DPICHANGED, WM_DESTROY and the messages that
// open and close its own loops on the window's own thread, and never posts them. The pump drops
// posted ones before it dispatches anything, and while a loop that is not the pump's runs (the
// system's size, move and menu loops, a message box) a hook on the thread's queue does the same;
// so a sent one that is not from another thread (InSendMessageEx) is the system's. The hook is
// there only then: under Wine every message through a hook costs a round trip to the server.
//
// Accessibility. Assistive tools ask for the window's objects with WM_GETOBJECT (a message sent
// from their process); the first one the window answers opens Win32Accessible, takes the tree at
// once (the pump runs only while the layer waits in NextEvent, when the source may be taken) and
// reports AccessibleWanted, so that from then on every AccessibleChanged publishes the tree and
// raises the WinEvents of its changes. Until then nothing of it is loaded or built.
//
// WM_QUIT. A posted WM_QUIT ends the program as it ends any Windows program's message loop: the
// window reports Close, and once the layer has closed and lets go of the platform, the process
// ends with WM_QUIT's code (ExitProcess) rather than the one the program would have returned.
#include "vcl/platform/win32/System.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <optional>

#include "vcl/platform/Backends.h"
#include "vcl/platform/Platform.h"
#include "vcl/platform/win32/Dib.h"
#include "vcl/platform/win32/Text.h"
#include "vcl/platform/win32/Win32Accessible.h"
#include "vcl/platform/win32/Win32Events.h"

namespace vcl::platform {

namespace {

using win32::TTranslation;

// A name of the layer's, not the program's.
const wchar_t className[] = L"VclWindow";
constexpr UINT_PTR modalTimer = 1;

HICON ProgramIcon(int metricX, int metricY) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                         GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                         LR_DEFAULTCOLOR));
}

// The desktop's density, or 100 % when the system reports none that the layer takes.
int SystemScale() {
    const int scale = win32::ScaleOfDpi(int(GetDpiForSystem()));
    return scale >= MinScale && scale <= MaxScale ? scale : ScaleOne;
}

// The hook on the thread's queue, which sees every message taken from it, in the system's own
// loops too: a posted message that the system only ever sends becomes WM_NULL.
LRESULT CALLBACK DropPostedSystemMessages(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION) {
        auto* m = reinterpret_cast<MSG*>(lp);
        if (win32::OnlyEverSent(m->message)) m->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// While it lives, the hook watches the thread's queue: for the loops that are not the pump's.
class TOtherLoopGuard {
public:
    TOtherLoopGuard()
        : hook_(SetWindowsHookExW(WH_GETMESSAGE, DropPostedSystemMessages, nullptr,
                                  GetCurrentThreadId())) {}
    ~TOtherLoopGuard() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    TOtherLoopGuard(const TOtherLoopGuard&) = delete;
    TOtherLoopGuard& operator=(const TOtherLoopGuard&) = delete;

private:
    HHOOK hook_;
};

class TWin32Window : public IWindow, private win32::ISystem {
public:
    TWin32Window(LPVOID mainFiber, const TWindowOptions& options, int scale,
                 std::optional<int>& exitCode)
        : mainFiber_(mainFiber), exitCode_(exitCode) {
        state_.Size = {options.ClientWidth, options.ClientHeight};
        state_.Scale = scale;
        pumpFiber_ = CreateFiber(256 * 1024, Pump, this);
        if (!pumpFiber_) throw Exception("cannot create the message pump's fiber");
        creating_ = this;
        hwnd_ =
            CreateWindowExW(0, className, win32::Wide(options.Title).c_str(), WS_OVERLAPPEDWINDOW,
                            options.Left, options.Top, options.OuterWidth, options.OuterHeight,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        creating_ = nullptr;
        if (!hwnd_) {
            DeleteFiber(pumpFiber_);
            throw Exception("cannot create the window");
        }
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, LPARAM(ProgramIcon(SM_CXICON, SM_CYICON)));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, LPARAM(ProgramIcon(SM_CXSMICON, SM_CYSMICON)));
        // What the frame leaves of the outer size, and the density of the monitor it opened on.
        Carry(win32::Translate(WM_SIZE, SIZE_RESTORED, 0, state_, *this));
        Carry(win32::Translate(WM_DPICHANGED, 0, 0, state_, *this));
    }

    ~TWin32Window() override {
        accessibility_.reset();
        if (hwnd_ && !state_.Destroyed) {
            state_.Destroyed = true;
            DestroyWindow(hwnd_);
        }
        if (dib_) DeleteObject(dib_);
        if (memory_) DeleteDC(memory_);
        DeleteFiber(pumpFiber_);
    }

    void Show() override { ShowWindow(hwnd_, SW_SHOWNORMAL); }

    // The outer size that leaves a client area of width x height at the window's density.
    void SetClientSize(int width, int height) override {
        if (state_.Destroyed || width <= 0 || height <= 0) return;
        state_.Size.Changes(width, height);
        RECT r{0, 0, width, height};
        AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForWindow(hwnd_));
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Copies only what lies inside both the layer's buffer and the DIB, whatever `area` says.
    void Present(const TPixels& px, const TRect& area) override {
        assert(px.Stride >= px.Width && area.Left >= 0 && area.Top >= 0 && area.Right <= px.Width &&
               area.Bottom <= px.Height);
        if (state_.Destroyed) return;
        Fit(px.Width, px.Height);  // keeps the DIB it has when there is no memory for a new one
        const TRect r = win32::CopyArea(px, area, bits_, dibWidth_, dibHeight_);
        if (r.IsEmpty()) return;
        HDC dc = GetDC(hwnd_);
        BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), memory_, r.Left, r.Top, SRCCOPY);
        ReleaseDC(hwnd_, dc);
    }

    bool NextEvent(TEvent& e, int timeoutMs) override {
        if (queue_.empty() && !state_.Destroyed) {
            timeoutMs_ = timeoutMs;
            deadline_ = GetTickCount64() + ULONGLONG(std::max(timeoutMs, 0));
            SwitchToFiber(pumpFiber_);
        }
        if (queue_.empty()) return false;
        e = queue_.front();
        queue_.pop_front();
        return true;
    }

    // The source is kept for WM_GETOBJECT; it is taken only once a client has asked.
    void AccessibleChanged(IAccessibleSource& source) override {
        source_ = &source;
        if (accessibility_ && !state_.Destroyed) accessibility_->Publish(source.Take());
    }

    // The window is bound to its object on its first message, during CreateWindowExW; nothing in
    // any message's parameters is taken for it.
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self && creating_) {
            self = creating_;
            creating_ = nullptr;
            self->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(self));
        }
        LRESULT result = 0;
        if (self && self->Handle(msg, wp, lp, result)) return result;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

private:
    // --- What the translation asks of the system ---
    bool KeyDown(int virtualKey) const override { return GetKeyState(virtualKey) < 0; }
    SIZE ClientSize() const override {
        RECT r{};
        GetClientRect(hwnd_, &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    bool Minimised() const override { return IsIconic(hwnd_); }
    int WindowDpi() const override { return int(GetDpiForWindow(hwnd_)); }
    bool Captured() const override { return GetCapture() == hwnd_; }
    POINT ToClient(POINT at) const override {
        ScreenToClient(hwnd_, &at);
        return at;
    }
    // Posted messages that the system only ever sends never get here: the pump and, in other
    // loops, DropPostedSystemMessages drop them.
    bool FromOwnThread() const override { return InSendMessageEx(nullptr) == ISMEX_NOSEND; }
    std::uint32_t MessageTime() const override { return std::uint32_t(GetMessageTime()); }

    // The pump: dispatches messages until the window procedure has queued an event or the wait
    // the layer asked for is over, then hands control back to the layer's fiber.
    static void CALLBACK Pump(LPVOID param) {
        auto* self = static_cast<TWin32Window*>(param);
        for (;;) {
            for (;;) {
                MSG m;
                while (self->queue_.empty() && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                    if (m.message == WM_QUIT) {  // the thread's, never dispatched
                        self->Carry(
                            win32::Translate(m.message, m.wParam, m.lParam, self->state_, *self));
                        continue;
                    }
                    if (win32::OnlyEverSent(m.message)) continue;  // posted by someone else
                    TranslateMessage(&m);
                    DispatchMessageW(&m);
                }
                if (!self->queue_.empty() || self->WaitIsOver()) break;
                DWORD wait =
                    self->timeoutMs_ < 0
                        ? INFINITE
                        : DWORD(self->deadline_ - std::min(self->deadline_, GetTickCount64()));
                MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            }
            SwitchToFiber(self->mainFiber_);
        }
    }

    bool WaitIsOver() const {
        return timeoutMs_ == 0 || (timeoutMs_ > 0 && GetTickCount64() >= deadline_);
    }

    // Inside the system's own loop (a drag of the frame, the window menu), the event goes to the
    // layer at once.
    void Queue(const TEvent& e) {
        queue_.push_back(e);
        if (modalLoops_ > 0 && GetCurrentFiber() == pumpFiber_) SwitchToFiber(mainFiber_);
    }

    // Does what a translation says; the capture is let go only once the release is queued.
    LRESULT Carry(const TTranslation& t) {
        using TCapture = TTranslation::TCapture;
        if (t.Capture == TCapture::Take && GetCapture() != hwnd_) SetCapture(hwnd_);
        if (t.Place)
            SetWindowPos(hwnd_, nullptr, t.PlaceAt.x, t.PlaceAt.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (t.Quit && !exitCode_) exitCode_ = t.ExitCode;
        if (t.Report) Queue(t.Event);
        if (t.Capture == TCapture::Release && GetCapture() == hwnd_) ReleaseCapture();
        return t.Result;
    }

    // The DIB follows the layer's framebuffer in size; its pixels are 0x00RRGGBB like the layer's.
    // Without memory for a new one, the old one stays.
    bool Fit(int width, int height) {
        if (dib_ && width == dibWidth_ && height == dibHeight_) return true;
        if (!memory_) memory_ = CreateCompatibleDC(nullptr);
        if (!memory_) return false;
        std::uint32_t* bits = nullptr;
        HBITMAP dib = win32::CreateDib32(memory_, width, height, bits);
        if (!dib) return false;
        SelectObject(memory_, dib);
        if (dib_) DeleteObject(dib_);
        dib_ = dib;
        bits_ = bits;
        dibWidth_ = width;
        dibHeight_ = height;
        return true;
    }

    void Paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        const RECT& p = ps.rcPaint;
        const TRect r = TRect{int(p.left), int(p.top), int(p.right), int(p.bottom)}.Intersect(
            {0, 0, dibWidth_, dibHeight_});
        if (dib_ && !r.IsEmpty())
            BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), memory_, r.Left, r.Top, SRCCOPY);
        EndPaint(hwnd_, &ps);
    }

    bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        switch (msg) {
            case WM_ERASEBKGND: result = 1; return true;
            case WM_PAINT: Paint(); return true;
            // The system's own loops run on this thread; another process's word for one is not
            // taken.
            case WM_ENTERSIZEMOVE:
            case WM_ENTERMENULOOP:
                if (FromOwnThread() && modalLoops_++ == 0) {
                    loopGuard_.emplace();
                    SetTimer(hwnd_, modalTimer, USER_TIMER_MINIMUM, nullptr);
                }
                return false;
            case WM_EXITSIZEMOVE:
            case WM_EXITMENULOOP:
                if (FromOwnThread() && modalLoops_ > 0 && --modalLoops_ == 0) {
                    KillTimer(hwnd_, modalTimer);
                    loopGuard_.reset();
                }
                return false;
            case WM_TIMER:
                if (wp != modalTimer) return false;
                if (GetCurrentFiber() == pumpFiber_ && WaitIsOver()) SwitchToFiber(mainFiber_);
                return true;
            case WM_GETOBJECT: return Accessible(wp, lp, result);
            default: {
                const TTranslation t = win32::Translate(msg, wp, lp, state_, *this);
                if (state_.Destroyed) accessibility_.reset();  // the system destroys the window
                if (!t.Handled) return false;
                result = Carry(t);
                return true;
            }
        }
    }

    // WM_GETOBJECT: the client area's object or UI Automation's root; anything else, and what
    // cannot be answered yet (no tree to be had), is DefWindowProc's.
    bool Accessible(WPARAM wp, LPARAM lp, LRESULT& result) {
        if (state_.Destroyed || !win32::TWindowAccessibility::Answers(lp)) return false;
        if (!accessibility_) {
            if (!source_ || GetCurrentFiber() != pumpFiber_) return false;
            accessibility_ = win32::TWindowAccessibility::Open(hwnd_);
            if (!accessibility_) return false;
            accessibility_->Publish(source_->Take());
            TEvent wanted;
            wanted.Kind = TEventKind::AccessibleWanted;
            const bool answered = accessibility_->Answer(wp, lp, result);
            Queue(wanted);
            return answered;
        }
        return accessibility_->Answer(wp, lp, result);
    }

    static inline thread_local TWin32Window* creating_ = nullptr;
    LPVOID mainFiber_, pumpFiber_ = nullptr;
    std::optional<int>& exitCode_;
    HWND hwnd_ = nullptr;
    win32::TWindowState state_;
    HDC memory_ = nullptr;
    HBITMAP dib_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int dibWidth_ = 0, dibHeight_ = 0;
    std::deque<TEvent> queue_;
    int timeoutMs_ = -1;
    ULONGLONG deadline_ = 0;
    int modalLoops_ = 0;
    std::optional<TOtherLoopGuard> loopGuard_;  // while the system's own loops run
    IAccessibleSource* source_ = nullptr;         // the layer's, from its first AccessibleChanged
    std::unique_ptr<win32::TWindowAccessibility> accessibility_;  // from the first WM_GETOBJECT
};

class TWin32Platform : public IPlatform {
public:
    TWin32Platform() {
        mainFiber_ = ConvertThreadToFiber(nullptr);
        if (!mainFiber_) mainFiber_ = GetCurrentFiber();  // the thread was a fiber already
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TWin32Window::Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
        wc.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        wc.lpszClassName = className;
        if (!RegisterClassExW(&wc)) throw Exception("cannot register the window class");
    }

    // After a WM_QUIT, the program ends here, with its code.
    ~TWin32Platform() override {
        if (exitCode_) ExitProcess(UINT(*exitCode_));
    }

    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) override {
        return std::make_unique<TWin32Window>(mainFiber_, options, scale_, exitCode_);
    }
    std::uint64_t NowMs() override { return GetTickCount64(); }
    std::uint32_t DoubleClickMs() override { return GetDoubleClickTime(); }
    int DoubleClickSlop() override { return GetSystemMetrics(SM_CXDOUBLECLK) / 2; }
    int Scale() override { return scale_; }

private:
    LPVOID mainFiber_ = nullptr;
    const int scale_ = SystemScale();  // read once: the scale the layer makes its forms at
    std::optional<int> exitCode_;      // set by a WM_QUIT
};

}  // namespace

std::unique_ptr<IPlatform> OpenPlatform() {
    return OpenFirst({{"Windows", [] { return std::unique_ptr<IPlatform>(new TWin32Platform); }}});
}

// A GUI program has no console: errors go to a message box, and the program goes on once it has
// been read.
void ReportError(const std::string& program, const std::string& message) {
    TOtherLoopGuard guard;  // the box's loop dispatches what is posted to the window
    MessageBoxW(nullptr, win32::Wide(message).c_str(), win32::Wide(program).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// A GUI program has no console. What the command line asked for goes to the standard handle the
// program was given (a file or a pipe, as a script captures it, or a console it inherited), in
// the system's line ends; a program started without one, from Explorer or a shortcut, shows it in
// a message box.
void ShowText(const std::string& program, const std::string& text, bool error) {
    HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD type = handle && handle != INVALID_HANDLE_VALUE ? GetFileType(handle) : 0;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
        std::string lines;
        for (char c : text) {
            if (c == '\n') lines += '\r';
            lines += c;
        }
        DWORD written = 0;
        WriteFile(handle, lines.data(), DWORD(lines.size()), &written, nullptr);
        return;
    }
    MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(program).c_str(),
                MB_OK | MB_TASKMODAL | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace vcl::platform
