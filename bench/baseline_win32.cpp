// The Windows benchmark's baseline: the same seven-panel window as a plain Win32 program -- one
// window class, GDI brushes and the system's "MS Sans Serif" -- with the same bar rule for
// presses. It paints straight into the window on WM_PAINT, with no buffer of its own, and exists
// only to be measured against.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdlib>
#include <initializer_list>

namespace {

struct Panel {
    int x, y, w, h;  // in the window, for the squares and thumbs already offset by their parent
    COLORREF colour;
};

Panel field{8, 32, 200, 200, RGB(255, 255, 255)}, topBar{8, 8, 201, 17, RGB(255, 255, 255)},
    rightBar{216, 32, 20, 200, RGB(255, 255, 255)};
Panel red{0, 0, 20, 20, RGB(255, 0, 0)}, green{0, 0, 20, 20, RGB(0, 255, 0)};
Panel topThumb{0, 8, 20, 20, RGB(128, 128, 128)}, rightThumb{216, 0, 20, 20, RGB(128, 128, 128)};
HFONT font;

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    RECT r{left, top, right, bottom};
    SetDCBrushColor(dc, colour);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// A panel with its one-pixel raised bevel, as the program draws it.
void Draw(HDC dc, const Panel& p) {
    const int r = p.x + p.w, b = p.y + p.h;
    Fill(dc, p.x, p.y, r, b, p.colour);
    Fill(dc, p.x, p.y, r, p.y + 1, RGB(255, 255, 255));
    Fill(dc, p.x, p.y, p.x + 1, b, RGB(255, 255, 255));
    Fill(dc, p.x, b - 1, r, b, RGB(160, 160, 160));
    Fill(dc, r - 1, p.y, r, b, RGB(160, 160, 160));
}

void DrawAll(HDC dc) {
    Fill(dc, 0, 0, 246, 248, RGB(240, 240, 240));
    for (const Panel* p : {&field, &red, &green, &topBar}) Draw(dc, *p);
    // The top thumb is taller than its bar, which clips it.
    SaveDC(dc);
    IntersectClipRect(dc, topBar.x, topBar.y, topBar.x + topBar.w, topBar.y + topBar.h);
    Draw(dc, topThumb);
    RestoreDC(dc, -1);
    Draw(dc, rightBar);
    Draw(dc, rightThumb);
    RECT caption{green.x + 1, green.y + 1, green.x + green.w - 1, green.y + green.h - 1};
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, L"X", 1, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            DrawAll(dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
        case WM_LBUTTONDOWN: {
            const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
            bool moved = false;
            if (y >= 8 && y < 25 && x >= 8 && x < 209 &&
                !(x >= topThumb.x && x < topThumb.x + 20)) {
                int X = x - 8, left = topThumb.x - 8;
                left = X > left ? X - 20 : X;
                topThumb.x = green.x = 8 + left;
                moved = true;
            } else if (x >= 216 && x < 236 && y >= 32 && y < 232 &&
                       !(y >= rightThumb.y && y < rightThumb.y + 20)) {
                int Y = y - 32, top = rightThumb.y - 32;
                top = Y > top ? Y - 20 : Y;
                rightThumb.y = green.y = 32 + top;
                moved = true;
            }
            if (moved) {  // shown before the next press is taken, as the program does
                InvalidateRect(hwnd, nullptr, FALSE);
                UpdateWindow(hwnd);
            }
            return 0;
        }
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::srand(GetTickCount() ^ GetCurrentProcessId());
    green.x = 8 + std::rand() % 180;
    green.y = 32 + std::rand() % 180;
    red.x = 8 + std::rand() % 180;
    red.y = 32 + std::rand() % 180;
    topThumb.x = green.x;
    rightThumb.y = green.y;

    font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"GlideboxBaseline";
    if (!RegisterClassW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Glidebox baseline", WS_OVERLAPPEDWINDOW, 382,
                                132, 254, 275, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    DeleteObject(font);
    return int(m.wParam);
}
