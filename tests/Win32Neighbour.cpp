// A hostile neighbour for the Windows end-to-end tests: another process on the same desktop that
// sends the program's window one of the messages any process may send it. Run under Wine beside
// the program, in the same prefix:
//
//   win32_neighbour TITLE ROW [ARG...]
//
// finds the top-level window named TITLE and does what ROW says (the table below). Exits 0 once
// the messages are sent (or posted), 2 on bad arguments, 3 when there is no such window.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define _WIN32_WINNT 0x0A00
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What a row does to `w`; `args` are the row's own arguments.
struct TRow {
    const char* Name;
    int Args;
    void (*Send)(HWND w, char** args);
};

LPARAM Point(char** args) { return MAKELPARAM(std::atoi(args[0]), std::atoi(args[1])); }

// The window's own rectangle as a sender in this process sees it: a valid pointer here, and
// anything at all in the receiver's address space.
void SendDpi(HWND w, int dpi) {
    RECT r{};
    GetWindowRect(w, &r);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&r), SMTO_NORMAL, 5000,
                        &result);
}

void SendSize(HWND w, int width, int height) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height), SMTO_NORMAL, 5000,
                        &result);
}

const TRow rows[] = {
    {"dpi-bad-pointer", 0,
     [](HWND w, char**) { PostMessageW(w, WM_DPICHANGED, MAKEWPARAM(96, 96), 0x10); }},
    {"dpi-sent-bad-pointer", 0,
     [](HWND w, char**) {
         DWORD_PTR result = 0;
         SendMessageTimeoutW(w, WM_DPICHANGED, MAKEWPARAM(96, 96), 0x10, SMTO_NORMAL, 5000,
                             &result);
     }},
    {"dpi-65535", 0, [](HWND w, char**) { SendDpi(w, 65535); }},
    {"dpi-1", 0,  // and back: the layout must come back, if it ever went
     [](HWND w, char**) {
         SendDpi(w, 1);
         SendDpi(w, 96);
     }},
    {"dpi-24", 0, [](HWND w, char**) { SendDpi(w, 24); }},    // the least the layer takes
    {"dpi-960", 0, [](HWND w, char**) { SendDpi(w, 960); }},  // the most
    {"destroy", 0,  // only the system destroys a window, on its own thread
     [](HWND w, char**) {
         DWORD_PTR result = 0;
         SendMessageTimeoutW(w, WM_DESTROY, 0, 0, SMTO_NORMAL, 5000, &result);
         PostMessageW(w, WM_DESTROY, 0, 0);
     }},
    {"destroy-close", 0,  // and then a close, which ends the program as the close button does
     [](HWND w, char**) {
         DWORD_PTR result = 0;
         SendMessageTimeoutW(w, WM_DESTROY, 0, 0, SMTO_NORMAL, 5000, &result);
         PostMessageW(w, WM_DESTROY, 0, 0);
         PostMessageW(w, WM_CLOSE, 0, 0);
     }},
    {"size-0", 0, [](HWND w, char**) { SendSize(w, 0, 0); }},
    {"size-10000", 0, [](HWND w, char**) { SendSize(w, 10000, 10000); }},
    {"size-65535", 0, [](HWND w, char**) { SendSize(w, 65535, 65535); }},
    {"press-no-release", 2,  // a press at X Y (client pixels) whose release never comes
     [](HWND w, char** args) {
         PostMessageW(w, WM_MOUSEMOVE, 0, Point(args));
         PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Point(args));
     }},
    {"quit", 1,  // to the window
     [](HWND w, char** args) { PostMessageW(w, WM_QUIT, WPARAM(std::atoi(args[0])), 0); }},
    {"quit-thread", 1,  // to the window's thread, as PostQuitMessage would
     [](HWND w, char** args) {
         PostThreadMessageW(GetWindowThreadProcessId(w, nullptr), WM_QUIT,
                            WPARAM(std::atoi(args[0])), 0);
     }},
    {"settings-flood", 0,
     [](HWND w, char**) {
         for (int i = 0; i < 200; ++i) {
             DWORD_PTR result = 0;
             SendMessageTimeoutW(w, WM_SETTINGCHANGE, 0, LPARAM(L"intl"), SMTO_NORMAL, 5000,
                                 &result);
             PostMessageW(w, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
         }
     }},
    {"display-flood", 0,
     [](HWND w, char**) {
         for (int i = 0; i < 200; ++i) {
             DWORD_PTR result = 0;
             SendMessageTimeoutW(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(65535, 65535), SMTO_NORMAL,
                                 5000, &result);
             PostMessageW(w, WM_DISPLAYCHANGE, 1, MAKELPARAM(1, 1));
         }
     }},
    {"paint-flood", 0,
     [](HWND w, char**) {
         for (int i = 0; i < 1000; ++i) {
             InvalidateRect(w, nullptr, TRUE);
             PostMessageW(w, WM_PAINT, 0, 0);
             if (i % 10 == 0) UpdateWindow(w);
         }
     }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3)
        for (const TRow& row : rows)
            if (std::strcmp(argv[2], row.Name) == 0 && argc == 3 + row.Args) {
                std::wstring title(argv[1], argv[1] + std::strlen(argv[1]));
                HWND w = FindWindowW(nullptr, title.c_str());
                if (!w) {
                    std::fprintf(stderr, "no window named %s\n", argv[1]);
                    return 3;
                }
                row.Send(w, argv + 3);
                return 0;
            }
    std::fprintf(stderr, "usage: win32_neighbour TITLE ROW [ARG...]; rows:");
    for (const TRow& row : rows) std::fprintf(stderr, " %s", row.Name);
    std::fprintf(stderr, "\n");
    return 2;
}
