// The benchmark's baseline: the same seven-panel window written as lean as X11 allows -- raw
// Xlib, core drawing and the server's core font -- with the same bar rule for presses. It exists
// only to be measured against.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

namespace {

struct Panel {
    int x, y, w, h;  // in the window, for the squares and thumbs already offset by their parent
    unsigned long colour;
};

Display* dpy;
Window win;
GC gc;
Panel field{8, 32, 200, 200, 0xffffff}, topBar{8, 8, 201, 17, 0xffffff},
    rightBar{216, 32, 20, 200, 0xffffff};
// The zero coordinates here and in the thumbs are placeholders that main fills in before the first
// drawing.
Panel red{0, 0, 20, 20, 0xff0000}, green{0, 0, 20, 20, 0x00ff00};
Panel topThumb{0, 8, 20, 17, 0x808080}, rightThumb{216, 0, 20, 20, 0x808080};

// Fills the panel, then draws a bevel inside its bounds. XDrawLine includes both end points, hence
// the -1. The grey lines come last and so own the top-right and bottom-left corners.
void Draw(const Panel& p) {
    XSetForeground(dpy, gc, p.colour);
    XFillRectangle(dpy, win, gc, p.x, p.y, unsigned(p.w), unsigned(p.h));
    XSetForeground(dpy, gc, 0xffffff);
    XDrawLine(dpy, win, gc, p.x, p.y, p.x + p.w - 1, p.y);
    XDrawLine(dpy, win, gc, p.x, p.y, p.x, p.y + p.h - 1);
    XSetForeground(dpy, gc, 0xa0a0a0);
    XDrawLine(dpy, win, gc, p.x, p.y + p.h - 1, p.x + p.w - 1, p.y + p.h - 1);
    XDrawLine(dpy, win, gc, p.x + p.w - 1, p.y, p.x + p.w - 1, p.y + p.h - 1);
}

// Repaints the whole window back to front, which also erases the old positions after a move. Each
// thumb must follow its bar, and the squares the field, or they would be covered.
void DrawAll() {
    XSetForeground(dpy, gc, 0xf0f0f0);
    XFillRectangle(dpy, win, gc, 0, 0, 246, 248);
    for (const Panel* p : {&field, &red, &green, &topBar, &topThumb, &rightBar, &rightThumb})
        Draw(*p);
    XSetForeground(dpy, gc, 0);
    // The y passed to XDrawString is the text's baseline, not its top.
    XDrawString(dpy, win, gc, green.x + 7, green.y + 14, "X", 1);
}

}  // namespace

int main() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "baseline: cannot open display\n");
        return 1;
    }
    // Mixing in the process id gives runs started within the same second different seeds.
    std::srand(unsigned(std::time(nullptr)) ^ unsigned(getpid()));
    // The offset is 0 to 179, so x is 8 to 187 and the 20-pixel square stays inside the field,
    // which spans 8 to 207.
    green.x = 8 + std::rand() % 180;
    green.y = 32 + std::rand() % 180;
    red.x = 8 + std::rand() % 180;
    red.y = 32 + std::rand() % 180;
    topThumb.x = green.x;
    rightThumb.y = green.y;

    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 382, 132, 246, 248, 0, 0, 0xf0f0f0);
    XStoreName(dpy, win, "Glidebox baseline");
    Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    // With this protocol set, closing the window arrives as a ClientMessage that ends the loop
    // below.
    XSetWMProtocols(dpy, win, &del, 1);
    // Must be a long: Xlib reads format 32 property data as an array of longs, even where a long
    // has 64 bits.
    long pid = getpid();
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    // Selected before the window is mapped, so that the first Expose is not missed.
    XSelectInput(dpy, win, ExposureMask | ButtonPressMask);
    gc = XCreateGC(dpy, win, 0, nullptr);
    XMapWindow(dpy, win);

    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        // A count of 0 marks the last Expose of a series; one full repaint then serves them all.
        if (e.type == Expose && e.xexpose.count == 0) {
            DrawAll();
        } else if (e.type == ButtonPress) {
            int x = e.xbutton.x, y = e.xbutton.y;
            // Presses on the thumb itself are left out, so they move nothing.
            if (y >= 8 && y < 25 && x >= 8 && x < 209 &&
                !(x >= topThumb.x && x < topThumb.x + 20)) {
                // Works in bar coordinates. With the thumb at window x 48, a press at 158 gives X
                // = 150 and left = 40, so left becomes 130 and both thumb and square go to 138.
                int X = x - 8, left = topThumb.x - 8;
                left = X > left ? X - 20 : X;
                topThumb.x = green.x = 8 + left;
                DrawAll();
            } else if (x >= 216 && x < 236 && y >= 32 && y < 232 &&
                       !(y >= rightThumb.y && y < rightThumb.y + 20)) {
                // The same rule downwards: with the thumb at window y 132, a press at 42 gives Y =
                // 10, which is above 100, so both go to 42.
                int Y = y - 32, top = rightThumb.y - 32;
                top = Y > top ? Y - 20 : Y;
                rightThumb.y = green.y = 32 + top;
                DrawAll();
            }
        } else if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == del) {
            break;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
