// Reads and answers the message box another program shows: waits up to 20 seconds for a dialog
// titled TITLE, prints its text (UTF-8) on standard output and presses its OK button.
//   win32_message_box.exe TITLE
// Exits with 1 when no such box came.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: win32_message_box TITLE\n", stderr);
        return 2;
    }
    for (int tries = 0; tries < 200; ++tries, Sleep(100)) {
        HWND box = FindWindowW(L"#32770", argv[1]);
        if (!box) continue;
        wchar_t text[4096] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 4096);  // the box's message, a static of id -1
        char utf8[16384] = {};
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
        if (n > 1) std::fwrite(utf8, 1, std::size_t(n - 1), stdout);
        std::fflush(stdout);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    std::fputs("no message box came\n", stderr);
    return 1;
}
