// The Windows backend, on the Win32 API. The window keeps a 32-bit top-down DIB section in the
// layer's own pixel layout: Present copies the damaged rows into it and blits them, and WM_PAINT
// repaints from it, so the window never waits for the layer to show what it already drew.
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
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define _WIN32_WINNT 0x0A00  // the density functions of Windows 10
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "vcl/platform/Backends.h"
#include "vcl/platform/Platform.h"
#include "vcl/platform/win32/Text.h"

namespace vcl::platform {

namespace {

const wchar_t className[] = L"GlideboxForm";
constexpr UINT_PTR modalTimer = 1;

unsigned ModifiersOf(WPARAM keys) {
    unsigned m = 0;
    if (keys & MK_SHIFT) m |= ssShift;
    if (keys & MK_CONTROL) m |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) m |= ssAlt;
    return m;
}

// Windows counts density in dots per inch, 96 at 100 %.
int ScaleOfDpi(int dpi) { return (dpi * ScaleOne + 48) / 96; }

constexpr WPARAM anyButton = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;

HICON ProgramIcon(int metricX, int metricY) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                         GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                         LR_DEFAULTCOLOR));
}

class TWin32Window : public IWindow {
public:
    TWin32Window(LPVOID mainFiber, const TWindowOptions& options)
        : mainFiber_(mainFiber), width_(options.ClientWidth), height_(options.ClientHeight) {
        pumpFiber_ = CreateFiber(256 * 1024, Pump, this);
        if (!pumpFiber_) throw Exception("cannot create the message pump's fiber");
        hwnd_ =
            CreateWindowExW(0, className, win32::Wide(options.Title).c_str(), WS_OVERLAPPEDWINDOW,
                            options.Left, options.Top, options.OuterWidth, options.OuterHeight,
                            nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (!hwnd_) throw Exception("cannot create the window");
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, LPARAM(ProgramIcon(SM_CXICON, SM_CYICON)));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, LPARAM(ProgramIcon(SM_CXSMICON, SM_CYSMICON)));
        RECT client{};
        GetClientRect(hwnd_, &client);
        Resized(client.right, client.bottom);  // what the frame leaves of the outer size
    }

    ~TWin32Window() override {
        if (hwnd_ && !destroyed_) {
            destroyed_ = true;
            DestroyWindow(hwnd_);
        }
        if (dib_) DeleteObject(dib_);
        if (memory_) DeleteDC(memory_);
        DeleteFiber(pumpFiber_);
    }

    void Show() override {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
    }

    // The outer size that leaves a client area of width x height at the window's density.
    void SetClientSize(int width, int height) override {
        if (destroyed_ || width <= 0 || height <= 0) return;
        RECT r{0, 0, width, height};
        AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForWindow(hwnd_));
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Present(const TPixels& px, const TRect& area) override {
        if (destroyed_ || area.IsEmpty() || !Fit(px.Width, px.Height)) return;
        for (int y = area.Top; y < area.Bottom; ++y)
            std::memcpy(bits_ + std::size_t(y) * dibWidth_ + area.Left,
                        px.Data + std::size_t(y) * px.Stride + area.Left,
                        std::size_t(area.Width()) * 4);
        HDC dc = GetDC(hwnd_);
        BitBlt(dc, area.Left, area.Top, area.Width(), area.Height(), memory_, area.Left, area.Top,
               SRCCOPY);
        ReleaseDC(hwnd_, dc);
    }

    bool NextEvent(TEvent& e, int timeoutMs) override {
        if (queue_.empty() && !destroyed_) {
            timeoutMs_ = timeoutMs;
            deadline_ = GetTickCount64() + ULONGLONG(std::max(timeoutMs, 0));
            SwitchToFiber(pumpFiber_);
        }
        if (queue_.empty()) return false;
        e = queue_.front();
        queue_.pop_front();
        return true;
    }

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* self =
                static_cast<TWin32Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(self));
            self->hwnd_ = hwnd;
        }
        auto* self = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        LRESULT result = 0;
        if (self && self->Handle(msg, wp, lp, result)) return result;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

private:
    // The pump: dispatches messages until the window procedure has queued an event or the wait
    // the layer asked for is over, then hands control back to the layer's fiber.
    static void CALLBACK Pump(LPVOID param) {
        auto* self = static_cast<TWin32Window*>(param);
        for (;;) {
            for (;;) {
                MSG m;
                while (self->queue_.empty() && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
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

    void Resized(int width, int height) {
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        TEvent e;
        e.Kind = TEventKind::Resize;
        e.Width = width;
        e.Height = height;
        Queue(e);
    }

    // The DIB follows the layer's framebuffer in size; its pixels are 0x00RRGGBB like the layer's.
    bool Fit(int width, int height) {
        if (dib_ && width == dibWidth_ && height == dibHeight_) return true;
        if (!memory_) memory_ = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = std::max(width, 1);
        bi.bmiHeader.biHeight = -std::max(height, 1);  // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(memory_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!dib) return false;
        SelectObject(memory_, dib);
        if (dib_) DeleteObject(dib_);
        dib_ = dib;
        bits_ = static_cast<std::uint32_t*>(bits);
        dibWidth_ = std::max(width, 1);
        dibHeight_ = std::max(height, 1);
        std::fill_n(bits_, std::size_t(dibWidth_) * dibHeight_, 0xF0F0F0u);
        return true;
    }

    void Button(TEventKind kind, TButton button, WPARAM wp, LPARAM lp) {
        TEvent e;
        e.Kind = kind;
        e.Button = button;
        e.X = GET_X_LPARAM(lp);
        e.Y = GET_Y_LPARAM(lp);
        e.Modifiers = ModifiersOf(wp);
        e.TimeMs = std::uint32_t(GetMessageTime());
        if (kind == TEventKind::ButtonDown && GetCapture() != hwnd_) SetCapture(hwnd_);
        Queue(e);
        if (kind == TEventKind::ButtonUp && !(wp & anyButton) && GetCapture() == hwnd_) {
            releasing_ = true;
            ReleaseCapture();
            releasing_ = false;
        }
    }

    void Wheel(WPARAM wp, LPARAM lp, bool horizontal) {
        int& rest = horizontal ? wheelX_ : wheelY_;
        rest += GET_WHEEL_DELTA_WPARAM(wp);
        int notches = rest / WHEEL_DELTA;
        rest %= WHEEL_DELTA;
        if (!notches) return;
        POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};  // in screen coordinates
        ScreenToClient(hwnd_, &at);
        TEvent e;
        e.Kind = TEventKind::Wheel;
        e.X = at.x;
        e.Y = at.y;
        e.Modifiers = ModifiersOf(GET_KEYSTATE_WPARAM(wp));
        e.TimeMs = std::uint32_t(GetMessageTime());
        (horizontal ? e.WheelX : e.WheelY) = horizontal ? notches : -notches;  // up is away
        Queue(e);
    }

    bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        switch (msg) {
            case WM_LBUTTONDOWN: Button(TEventKind::ButtonDown, TButton::Left, wp, lp); return true;
            case WM_LBUTTONUP: Button(TEventKind::ButtonUp, TButton::Left, wp, lp); return true;
            case WM_RBUTTONDOWN:
                Button(TEventKind::ButtonDown, TButton::Right, wp, lp);
                return true;
            case WM_RBUTTONUP: Button(TEventKind::ButtonUp, TButton::Right, wp, lp); return true;
            case WM_MBUTTONDOWN:
                Button(TEventKind::ButtonDown, TButton::Middle, wp, lp);
                return true;
            case WM_MBUTTONUP: Button(TEventKind::ButtonUp, TButton::Middle, wp, lp); return true;
            case WM_XBUTTONDOWN:
                Button(TEventKind::ButtonDown, TButton::Other, GET_KEYSTATE_WPARAM(wp), lp);
                result = TRUE;
                return true;
            case WM_XBUTTONUP:
                Button(TEventKind::ButtonUp, TButton::Other, GET_KEYSTATE_WPARAM(wp), lp);
                result = TRUE;
                return true;
            case WM_MOUSEMOVE: {
                TEvent e;
                e.Kind = TEventKind::Motion;
                e.X = GET_X_LPARAM(lp);
                e.Y = GET_Y_LPARAM(lp);
                e.Modifiers = ModifiersOf(wp);
                e.TimeMs = std::uint32_t(GetMessageTime());
                Queue(e);
                return true;
            }
            case WM_MOUSEWHEEL: Wheel(wp, lp, false); return true;
            case WM_MOUSEHWHEEL: Wheel(wp, lp, true); return true;
            case WM_CAPTURECHANGED:
                if (!releasing_ && HWND(lp) != hwnd_) {
                    TEvent e;
                    e.Kind = TEventKind::CaptureLost;
                    Queue(e);
                }
                return true;
            case WM_SIZE:
                if (wp != SIZE_MINIMIZED) Resized(LOWORD(lp), HIWORD(lp));
                return true;
            case WM_DPICHANGED: {  // moved to a monitor of another density, or the setting changed
                TEvent e;
                e.Kind = TEventKind::DensityChanged;
                e.Scale = ScaleOfDpi(HIWORD(wp));
                // The system's suggested place; the size is the layer's, asked for with
                // SetClientSize once it has rescaled.
                const RECT& r = *reinterpret_cast<const RECT*>(lp);
                SetWindowPos(hwnd_, nullptr, r.left, r.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                Queue(e);
                return true;
            }
            case WM_ERASEBKGND: result = 1; return true;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd_, &ps);
                if (dib_)
                    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                           ps.rcPaint.bottom - ps.rcPaint.top, memory_, ps.rcPaint.left,
                           ps.rcPaint.top, SRCCOPY);
                EndPaint(hwnd_, &ps);
                return true;
            }
            case WM_CLOSE: {  // the close button, the window menu and Alt+F4 all come here
                TEvent e;
                e.Kind = TEventKind::Close;
                Queue(e);
                return true;
            }
            case WM_DESTROY:
                if (!destroyed_) {  // destroyed by someone else: never used again
                    destroyed_ = true;
                    TEvent e;
                    e.Kind = TEventKind::Close;
                    Queue(e);
                }
                return true;
            case WM_ENTERSIZEMOVE:
            case WM_ENTERMENULOOP:
                if (modalLoops_++ == 0) SetTimer(hwnd_, modalTimer, USER_TIMER_MINIMUM, nullptr);
                return false;
            case WM_EXITSIZEMOVE:
            case WM_EXITMENULOOP:
                if (modalLoops_ > 0 && --modalLoops_ == 0) KillTimer(hwnd_, modalTimer);
                return false;
            case WM_TIMER:
                if (wp != modalTimer) return false;
                if (GetCurrentFiber() == pumpFiber_ && WaitIsOver()) SwitchToFiber(mainFiber_);
                return true;
            default: return false;
        }
    }

    LPVOID mainFiber_, pumpFiber_ = nullptr;
    HWND hwnd_ = nullptr;
    bool destroyed_ = false, releasing_ = false;
    int width_, height_;  // the client size last reported (or requested)
    HDC memory_ = nullptr;
    HBITMAP dib_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int dibWidth_ = 0, dibHeight_ = 0;
    std::deque<TEvent> queue_;
    int timeoutMs_ = -1;
    ULONGLONG deadline_ = 0;
    int modalLoops_ = 0;
    int wheelX_ = 0, wheelY_ = 0;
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

    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) override {
        return std::make_unique<TWin32Window>(mainFiber_, options);
    }
    std::uint64_t NowMs() override { return GetTickCount64(); }
    std::uint32_t DoubleClickMs() override { return GetDoubleClickTime(); }
    int DoubleClickSlop() override { return GetSystemMetrics(SM_CXDOUBLECLK) / 2; }
    int Scale() override { return ScaleOfDpi(int(GetDpiForSystem())); }

private:
    LPVOID mainFiber_ = nullptr;
};

}  // namespace

std::unique_ptr<IPlatform> OpenPlatform() {
    return OpenFirst({{"Windows", [] { return std::unique_ptr<IPlatform>(new TWin32Platform); }}});
}

// A GUI program has no console: errors go to a message box, and the program goes on once it has
// been read.
void ReportError(const std::string& program, const std::string& message) {
    MessageBoxW(nullptr, win32::Wide(message).c_str(), win32::Wide(program).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace vcl::platform
