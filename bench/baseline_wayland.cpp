// The Wayland benchmark's baseline: the same seven-panel window written as lean as Wayland allows
// -- libwayland-client, one xdg-shell toplevel with the compositor's title bar when it offers one,
// and one wl_shm buffer filled by hand. The caption's glyph is stored here as FreeType draws it
// for the program on this system (as the Xlib baseline takes the X server's core font): no font is
// looked up or read. It exists only to be measured against, so it handles no input.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int Width = 246, Height = 248;

struct Panel {
    int x, y, w, h;  // in the window, for the squares and thumbs already offset by their parent
    std::uint32_t colour;
};

Panel field{8, 32, 200, 200, 0xffffff}, topBar{8, 8, 201, 17, 0xffffff},
    rightBar{216, 32, 20, 200, 0xffffff};
Panel red{0, 0, 20, 20, 0xff0000}, green{0, 0, 20, 20, 0x00ff00};
Panel topThumb{0, 8, 20, 17, 0x808080}, rightThumb{216, 0, 20, 20, 0x808080};

// The black "X" on lime, 8 x 8 pixels from (6, 6) of the square: the green channel of each pixel.
constexpr std::uint8_t glyph[8][8] = {
    {0xec, 0x1b, 0xcb, 0xff, 0xff, 0x7e, 0x54, 0xff},
    {0xff, 0xaf, 0x2b, 0xf9, 0xc9, 0x1d, 0xec, 0xff},
    {0xff, 0xff, 0x59, 0x71, 0x27, 0xb5, 0xff, 0xff},
    {0xff, 0xff, 0xec, 0x10, 0x60, 0xff, 0xff, 0xff},
    {0xff, 0xff, 0xbb, 0x13, 0x2b, 0xf9, 0xff, 0xff},
    {0xff, 0xef, 0x1f, 0xc3, 0x58, 0x7a, 0xff, 0xff},
    {0xff, 0x5b, 0x77, 0xff, 0xec, 0x1b, 0xcc, 0xff},
    {0xac, 0x2e, 0xf9, 0xff, 0xff, 0xae, 0x2c, 0xf9},
};

std::uint32_t* pixels;

void Fill(int x, int y, int w, int h, std::uint32_t colour) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) pixels[j * Width + i] = 0xff000000u | colour;
}

void Draw(const Panel& p) {
    Fill(p.x, p.y, p.w, p.h, p.colour);
    Fill(p.x, p.y, p.w, 1, 0xffffff);
    Fill(p.x, p.y, 1, p.h, 0xffffff);
    Fill(p.x, p.y + p.h - 1, p.w, 1, 0xa0a0a0);
    Fill(p.x + p.w - 1, p.y, 1, p.h, 0xa0a0a0);
}

void DrawAll() {
    Fill(0, 0, Width, Height, 0xf0f0f0);
    for (const Panel* p : {&field, &red, &green, &topBar, &topThumb, &rightBar, &rightThumb})
        Draw(*p);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels[(green.y + 6 + y) * Width + green.x + 6 + x] =
                0xff000000u | std::uint32_t(glyph[y][x]) << 8;
}

wl_compositor* compositor;
wl_shm* shm;
xdg_wm_base* wmBase;
zxdg_decoration_manager_v1* decorations;
wl_surface* surface;
wl_buffer* buffer;
bool drawn, closed;

const wl_registry_listener registryListener = {
    [](void*, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4)
            compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        else if (std::strcmp(interface, wl_shm_interface.name) == 0)
            shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
            wmBase = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0)
            decorations = static_cast<zxdg_decoration_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    },
    [](void*, wl_registry*, std::uint32_t) {}};

const xdg_wm_base_listener wmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

// Each configure is acknowledged; the first is answered by the frame, later ones keep it.
const xdg_surface_listener surfaceListener = {
    [](void*, xdg_surface* xdgSurface, std::uint32_t serial) {
        xdg_surface_ack_configure(xdgSurface, serial);
        if (!drawn) {
            DrawAll();
            wl_surface_attach(surface, buffer, 0, 0);
            wl_surface_damage_buffer(surface, 0, 0, Width, Height);
            drawn = true;
        }
        wl_surface_commit(surface);
    }};

const xdg_toplevel_listener toplevelListener = {
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
    [](void*, xdg_toplevel*) { closed = true; },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {}};

}  // namespace

int main() {
    wl_display* dpy = wl_display_connect(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "baseline_wayland: cannot connect to a Wayland display\n");
        return 1;
    }
    std::srand(unsigned(std::time(nullptr)) ^ unsigned(getpid()));
    green.x = 8 + std::rand() % 180;
    green.y = 32 + std::rand() % 180;
    red.x = 8 + std::rand() % 180;
    red.y = 32 + std::rand() % 180;
    topThumb.x = green.x;
    rightThumb.y = green.y;

    wl_registry* registry = wl_display_get_registry(dpy);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(dpy);
    if (!compositor || !shm || !wmBase) {
        std::fprintf(stderr, "baseline_wayland: no wl_compositor 4, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(wmBase, &wmBaseListener, nullptr);

    const int stride = Width * 4, bytes = stride * Height;
    const int fd = memfd_create("baseline", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) != 0) return 1;
    void* data = mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return 1;
    pixels = static_cast<std::uint32_t*>(data);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
    buffer = wl_shm_pool_create_buffer(pool, 0, Width, Height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);

    surface = wl_compositor_create_surface(compositor);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "Glidebox baseline");
    xdg_toplevel_set_app_id(toplevel, "glidebox-baseline");
    if (decorations) {
        zxdg_toplevel_decoration_v1* decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(decorations, toplevel);
        zxdg_toplevel_decoration_v1_set_mode(decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(surface);
    while (!closed && wl_display_dispatch(dpy) >= 0) {
    }
    wl_display_disconnect(dpy);
    return 0;
}
