#include "WaylandHarness.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

namespace {
// The name of the first entry of `dir` that begins with `prefix` and has no dot after it.
std::string EntryOf(const std::string& dir, const std::string& prefix, const char* suffix = "") {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind(prefix, 0) != 0) continue;
            const bool wanted = *suffix ? name.size() > std::strlen(suffix) &&
                                              name.compare(name.size() - std::strlen(suffix),
                                                           std::string::npos, suffix) == 0
                                        : name.find('.') == std::string::npos;
            if (wanted) found = name;
        }
        closedir(d);
    }
    return found;
}

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

int Number(const std::string& s, std::size_t from, const char* key) {
    std::size_t at = s.find(std::string("\"") + key + "\":", from);
    return at == std::string::npos ? 0 : std::atoi(s.c_str() + at + std::strlen(key) + 3);
}

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t) {
        auto* sway = static_cast<std::pair<wl_seat**, zwlr_virtual_pointer_manager_v1**>*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !*sway->first)
            *sway->first =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
            *sway->second = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    },
    [](void*, wl_registry*, std::uint32_t) {}};
}  // namespace

TSway::TSway(int scale) : scale_(scale) {
    char tmpl[] = "/tmp/glidebox-sway-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    // sway refuses to run as root: it runs as nobody, in a runtime folder of its own that the
    // tests (root) may enter all the same.
    const bool root = getuid() == 0;
    if (root && chown(dir_.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed");
    std::ofstream(dir_ + "/config")
        << "output HEADLESS-1 resolution 1024x768 position 0 0 scale " << scale
        << " bg #336699 solid_color\n"
        << "default_border normal\nfocus_follows_mouse no\nseat * hide_cursor 0\n"
        << "for_window [app_id=\"glidebox\"] floating enable\n";
    std::vector<std::string> env{"PATH=/usr/bin:/bin",        "HOME=" + dir_,
                                 "XDG_RUNTIME_DIR=" + dir_,   "WLR_BACKENDS=headless",
                                 "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<std::string> argv{"sway", "-c", dir_ + "/config"};
    if (root)
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    sway_ = std::make_unique<TProcess>(argv, env);
    std::string name;
    if (!WaitFor(
            [&] {
                return !(name = EntryOf(dir_, "wayland-")).empty() &&
                       !(ipc_ = EntryOf(dir_, "sway-ipc.", ".sock")).empty();
            },
            20s))
        throw std::runtime_error("sway did not start: " + sway_->Stderr());
    static int count = 0;
    socket_ = "glidebox-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (symlink(name.c_str(), (dir_ + "/" + socket_).c_str()) != 0)
        throw std::runtime_error("cannot name the socket");
    ipc_ = dir_ + "/" + ipc_;

    client_ = wl_display_connect((dir_ + "/" + socket_).c_str());
    if (!client_) throw std::runtime_error("cannot connect to sway: " + sway_->Stderr());
    std::pair<wl_seat**, zwlr_virtual_pointer_manager_v1**> found{&seat_, &manager_};
    registry_ = wl_display_get_registry(client_);
    wl_registry_add_listener(registry_, &registryListener, &found);
    wl_display_roundtrip(client_);
    if (!seat_ || !manager_) throw std::runtime_error("sway offers no virtual pointer");
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
    wl_display_roundtrip(client_);
    Park();
    // The output is ready once sway answers for it.
    if (!WaitFor([&] { return Command("-t get_outputs").find("HEADLESS-1") != std::string::npos; },
                 10s))
        throw std::runtime_error("sway has no output: " + sway_->Stderr());
}

TSway::~TSway() {
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (client_) wl_display_disconnect(client_);
    sway_.reset();
    std::error_code ignored;
    Run("rm -rf '" + dir_ + "'");
}

void TSway::Kill() { sway_->Kill(); }

std::vector<std::string> TSway::Environment() const {
    std::vector<std::string> env = EnvironmentWith("");
    env.push_back("XDG_RUNTIME_DIR=" + dir_);
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    return env;
}

std::string TSway::Command(const std::string& command) const {
    return Run("SWAYSOCK='" + ipc_ + "' swaymsg " + command + " 2>&1");
}

TArea TSway::WindowOf(pid_t pid, std::chrono::milliseconds timeout) const {
    TArea area;
    WaitFor(
        [&] {
            const std::string tree = Command("-t get_tree");
            const std::size_t at = tree.find("\"pid\": " + std::to_string(pid) + ",");
            if (at == std::string::npos) return false;
            // A view has no children: its rectangles are the last ones before its pid.
            const std::size_t rect = tree.rfind("\"rect\":", at);
            const std::size_t window = tree.rfind("\"window_rect\":", at);
            if (rect == std::string::npos || window == std::string::npos) return false;
            area = {Number(tree, rect, "x") + Number(tree, window, "x"),
                    Number(tree, rect, "y") + Number(tree, window, "y"),
                    Number(tree, window, "width"), Number(tree, window, "height")};
            return area.Width > 0;
        },
        timeout);
    return area;
}

std::string TSway::Property(pid_t pid, const std::string& key) const {
    const std::string tree = Command("-t get_tree");
    const std::size_t at = tree.find("\"pid\": " + std::to_string(pid) + ",");
    if (at == std::string::npos) return "";
    std::size_t from = tree.rfind("\"id\":", at);
    std::size_t k = tree.find("\"" + key + "\": \"", from);
    if (k == std::string::npos) return "";
    k += key.size() + 5;
    return tree.substr(k, tree.find('"', k) - k);
}

TShot TSway::Capture(const TArea& a) const {
    const std::string ppm =
        Run("WAYLAND_DISPLAY='" + dir_ + "/" + socket_ + "' grim -t ppm -g '" +
            std::to_string(a.X) + "," + std::to_string(a.Y) + " " + std::to_string(a.Width) + "x" +
            std::to_string(a.Height) + "' - 2>/dev/null");
    TShot shot;
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
        return shot;
    const std::size_t start = std::size_t(used) + 1;
    if (ppm.size() < start + std::size_t(w) * h * 3) return shot;
    shot.Width = w;
    shot.Height = h;
    shot.Pixels.resize(std::size_t(w) * h);
    for (std::size_t i = 0; i < shot.Pixels.size(); ++i) {
        auto c = [&](int k) {
            return std::uint32_t(static_cast<unsigned char>(ppm[start + i * 3 + k]));
        };
        shot.Pixels[i] = c(0) << 16 | c(1) << 8 | c(2);
    }
    return shot;
}

void TSway::Flush() {
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_roundtrip(client_);
}

void TSway::MoveTo(double x, double y) {
    const unsigned w = 1024 / unsigned(scale_), h = 768 / unsigned(scale_);
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, timeMs_, unsigned(x * 100), unsigned(y * 100),
                                            w * 100, h * 100);
    Flush();
}

void TSway::Button(unsigned code, bool press, unsigned gapMs) {
    zwlr_virtual_pointer_v1_button(pointer_, timeMs_, code, press ? 1 : 0);
    Flush();
    timeMs_ += gapMs;
}

void TSway::Click(double x, double y, unsigned code, unsigned gapMs) {
    MoveTo(x, y);
    Button(code, true);
    Button(code, false, gapMs);
    Park();
}

void TSway::Park() { MoveTo(1024.0 / scale_ - 1, 768.0 / scale_ - 1); }

}  // namespace e2e
