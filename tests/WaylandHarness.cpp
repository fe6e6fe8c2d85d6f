/*
 * Starts a private headless sway in a temporary folder, drives its pointer and reads window places
 * and screen pixels back. The constructor writes the config, waits for sway's two sockets,
 * connects as a Wayland client and binds the globals that the pointer and copy methods use later.
 * Queries take two ways: swaymsg and grim run through the shell and their output is parsed, while
 * Copy speaks screencopy over client_ into a shared buffer kept between calls. Pointer events are
 * stamped from timeMs_ and followed by a round trip, so sway has handled them when the method
 * returns. Coordinates are logical, so scale_ has to match the scale sway was given.
 */
#include "WaylandHarness.h"

#include <dirent.h>
#include <poll.h>
#include <sys/mman.h>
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
    // The loop runs on after a match, so among several matches the last one read is returned. A
    // folder that cannot be opened gives an empty string, which the constructor's wait takes as
    // "not there yet".
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind(prefix, 0) != 0) continue;
            // With a suffix the name must end in it and be longer than it; without one it must
            // hold no dot. So "wayland-1" is taken and its lock file "wayland-1.lock" is passed
            // over.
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

// Returns what the command wrote to standard output, or nothing if it could not be started; the
// exit status is dropped. Bytes are appended by count, so the zero bytes in grim's binary image
// survive.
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

// Reads the integer after the first "key": found at or after `from`, 0 if there is none. The 3
// skips two quotes and the colon: for key x in "x": 40 it steps 4 characters, and atoi passes over
// the space.
int Number(const std::string& s, std::size_t from, const char* key) {
    std::size_t at = s.find(std::string("\"") + key + "\":", from);
    return at == std::string::npos ? 0 : std::atoi(s.c_str() + at + std::strlen(key) + 3);
}

// wlr-screencopy-unstable-v1 at version 1, its interfaces written out here from the protocol's
// documentation: the manager's capture_output_region and the frame's copy, buffer, flags, ready
// and failed.
extern const wl_interface screencopyFrameInterface;
// libwayland looks up one type per argument, null for plain numbers. Messages without object
// arguments share this table, which must be at least as long as the longest of their signatures,
// here four.
const wl_interface* nothing[7] = {};
// One entry per letter of "nioiiii": the new frame, a number, the output, four numbers.
// capture_output's "nio" uses the first three.
const wl_interface* captureRegionTypes[] = {
    &screencopyFrameInterface, nullptr, &wl_output_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* copyTypes[] = {&wl_buffer_interface};
// The position in the table is the opcode sent on the wire: Copy sends 1 and the destructor sends
// 2, so entries must not be reordered.
const wl_message managerRequests[] = {
    {"capture_output", "nio", captureRegionTypes},
    {"capture_output_region", "nioiiii", captureRegionTypes},
    {"destroy", "", nothing},
};
const wl_message frameRequests[] = {{"copy", "o", copyTypes}, {"destroy", "", nothing}};
// Event opcodes count from 0 in this order, and TFrameListener's pointers must follow the same
// order.
const wl_message frameEvents[] = {{"buffer", "uuuu", nothing},
                                  {"flags", "u", nothing},
                                  {"ready", "uuu", nothing},
                                  {"failed", "", nothing}};
// The counts, 3 requests here and 2 requests with 4 events below, must match the tables, since
// libwayland cannot see the arrays' lengths.
const wl_interface screencopyManagerInterface = {
    "zwlr_screencopy_manager_v1", 1, 3, managerRequests, 0, nullptr};
const wl_interface screencopyFrameInterface = {
    "zwlr_screencopy_frame_v1", 1, 2, frameRequests, 4, frameEvents};

// What a frame tells, in the order it tells it.
struct TCopyState {
    std::uint32_t Format = 0, Width = 0, Height = 0, Stride = 0, Flags = 0;
    bool Described = false, Ready = false, Failed = false;
};
// libwayland treats this struct as a plain array of function pointers indexed by event opcode.
// Each member must therefore be a function pointer, with parameters that fit the event's
// signature.
struct TFrameListener {
    void (*Buffer)(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
    void (*Flags)(void*, wl_proxy*, std::uint32_t);
    void (*Ready)(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t);
    void (*Failed)(void*, wl_proxy*);
};
const TFrameListener frameListener = {
    [](void* data, wl_proxy*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
       std::uint32_t stride) {
        // The whole state is replaced, so flags and results start afresh with the description; the
        // flags event comes after it and fills Flags in.
        auto* s = static_cast<TCopyState*>(data);
        *s = {format, width, height, stride, 0, true, false, false};
    },
    [](void* data, wl_proxy*, std::uint32_t flags) {
        static_cast<TCopyState*>(data)->Flags = flags;
    },
    [](void* data, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<TCopyState*>(data)->Ready = true;
    },
    [](void* data, wl_proxy*) { static_cast<TCopyState*>(data)->Failed = true; }};

// Points at the members of TSway, so that the registry's handler, which gets one data pointer, can
// fill them in directly.
struct TGlobals {
    wl_seat** Seat;
    zwlr_virtual_pointer_manager_v1** Manager;
    wl_shm** Shm;
    wl_output** Output;
    wl_proxy** Screencopy;
};

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t) {
        auto* g = static_cast<TGlobals*>(data);
        auto is = [&](const char* which) { return std::strcmp(interface, which) == 0; };
        // The null check keeps the first seat, and likewise the first output below, when several
        // are announced. Each global is bound at version 1, which is also the version the
        // hand-written screencopy tables describe.
        if (is(wl_seat_interface.name) && !*g->Seat)
            *g->Seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (is(zwlr_virtual_pointer_manager_v1_interface.name))
            *g->Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        else if (is(wl_shm_interface.name))
            *g->Shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (is(wl_output_interface.name) && !*g->Output)
            *g->Output =
                static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        else if (is(screencopyManagerInterface.name))
            *g->Screencopy = static_cast<wl_proxy*>(
                wl_registry_bind(registry, name, &screencopyManagerInterface, 1));
    },
    [](void*, wl_registry*, std::uint32_t) {}};
}  // namespace

TSway::TSway(int scale) : scale_(scale) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/glidebox-sway-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    // sway refuses to run as root: it runs as nobody, in a runtime folder of its own that the
    // tests (root) may enter all the same.
    const bool root = getuid() == 0;
    // mkdtemp makes the folder accessible to its owner alone, so it has to belong to the user sway
    // will run as.
    if (root && chown(dir_.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // sway is started and reads the file.
    std::ofstream(dir_ + "/config")
        << "output HEADLESS-1 resolution 1024x768 position 0 0 scale " << scale
        << " bg #336699 solid_color\n"
        << "default_border normal\nfocus_follows_mouse no\nseat * hide_cursor 0\n"
        << "for_window [app_id=\"glidebox\"] floating enable\n";
    std::vector<std::string> env{"PATH=/usr/bin:/bin",        "HOME=" + dir_,
                                 "XDG_RUNTIME_DIR=" + dir_,   "WLR_BACKENDS=headless",
                                 "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<std::string> argv{"sway", "-c", dir_ + "/config"};
    // setpriv switches user and group, drops the supplementary groups and then runs the rest of
    // the list, which is the sway command.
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
    // The process id and the counter give each instance a socket name of its own, such as
    // glidebox-test-4242-1. The link's target is a bare name, resolved inside dir_ where the link
    // lies.
    static int count = 0;
    socket_ = "glidebox-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (symlink(name.c_str(), (dir_ + "/" + socket_).c_str()) != 0)
        throw std::runtime_error("cannot name the socket");
    ipc_ = dir_ + "/" + ipc_;

    // A full path makes libwayland ignore this process's own XDG_RUNTIME_DIR.
    client_ = wl_display_connect((dir_ + "/" + socket_).c_str());
    if (!client_) throw std::runtime_error("cannot connect to sway: " + sway_->Stderr());
    TGlobals found{&seat_, &manager_, &shm_, &output_, &screencopy_};
    registry_ = wl_display_get_registry(client_);
    wl_registry_add_listener(registry_, &registryListener, &found);
    // The registry announces its globals during this round trip, so the members are filled in only
    // after it. Seat and pointer manager are required; Copy checks for the other three itself.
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

// Remembers the layout its buffer was made for, so that Copy can tell whether it still fits. Data
// and Buffer stay null until their step has succeeded, and the destructor releases just what is
// set.
struct TSway::TCopyBuffer {
    wl_buffer* Buffer = nullptr;
    void* Data = nullptr;
    std::size_t Bytes = 0;
    std::uint32_t Width = 0, Height = 0, Stride = 0, Format = 0;
    ~TCopyBuffer() {
        if (Buffer) wl_buffer_destroy(Buffer);
        if (Data) munmap(Data, Bytes);
    }
};

TSway::~TSway() {
    // Must go before the disconnect: left to the member's own destructor, wl_buffer_destroy would
    // run on a closed connection.
    copyBuffer_.reset();
    // Opcode 2 is the manager's destroy request; the flag also frees the proxy on this side.
    if (screencopy_) wl_proxy_marshal_flags(screencopy_, 2, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (output_) wl_output_destroy(output_);
    if (shm_) wl_shm_destroy(shm_);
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

void TSway::SetScale(int scale) {
    Command("output HEADLESS-1 scale " + std::to_string(scale));
    // Set before Park, because MoveTo works out the layout's size from scale_.
    scale_ = scale;
    Park();
}

std::vector<std::string> TSway::Environment() const {
    std::vector<std::string> env = EnvironmentWith("");
    env.push_back("XDG_RUNTIME_DIR=" + dir_);
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    return env;
}

// The shell splits the command into words, so callers pass several arguments in one string and
// quote special characters themselves. Error output is merged in, which makes failures visible in
// the result.
std::string TSway::Command(const std::string& command) const {
    return Run("SWAYSOCK='" + ipc_ + "' swaymsg " + command + " 2>&1");
}

TArea TSway::WindowOf(pid_t pid, std::chrono::milliseconds timeout) const {
    TArea area;
    WaitFor(
        [&] {
            const std::string tree = Command("-t get_tree");
            // The comma ends the number, so looking for 123 does not find 1234.
            const std::size_t at = tree.find("\"pid\": " + std::to_string(pid) + ",");
            if (at == std::string::npos) return false;
            // A view has no children: its rectangles are the last ones before its pid.
            const std::size_t rect = tree.rfind("\"rect\":", at);
            const std::size_t window = tree.rfind("\"window_rect\":", at);
            if (rect == std::string::npos || window == std::string::npos) return false;
            // window_rect is relative to rect, so the two are added: rect at 100,50 and
            // window_rect at 2,25 put the content at 102,75. A width of 0 keeps the wait going.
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
    // The last "id" before the pid begins the view's own node. Searching forward from there finds
    // keys on either side of the pid without picking up an earlier window's.
    std::size_t from = tree.rfind("\"id\":", at);
    std::size_t k = tree.find("\"" + key + "\": \"", from);
    if (k == std::string::npos) return "";
    // Skips the quoted key, the colon, the space and the opening quote: 9 characters for "name".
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
    // %n is not counted in sscanf's result, hence 3. A maximum of 255 means one byte per channel,
    // which the reading below relies on.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
        return shot;
    // A single whitespace byte parts the header from the pixels. After "P6", "1024 768" and "255"
    // on three lines, used is 15 and the pixels begin at 16.
    const std::size_t start = std::size_t(used) + 1;
    if (ppm.size() < start + std::size_t(w) * h * 3) return shot;
    shot.Width = w;
    shot.Height = h;
    shot.Pixels.resize(std::size_t(w) * h);
    for (std::size_t i = 0; i < shot.Pixels.size(); ++i) {
        auto c = [&](int k) {
            // Going through unsigned char keeps bytes of 128 and more from being sign-extended
            // over the other channels.
            return std::uint32_t(static_cast<unsigned char>(ppm[start + i * 3 + k]));
        };
        shot.Pixels[i] = c(0) << 16 | c(1) << 8 | c(2);
    }
    return shot;
}

TShot TSway::Copy(const TArea& a) {
    TShot shot;
    if (!screencopy_ || !output_ || !shm_) return shot;
    TCopyState state;
    // Sends capture_output_region, opcode 1; the nullptr holds the place of the new frame's id,
    // which libwayland fills in.
    auto* frame = static_cast<wl_proxy*>(
        wl_proxy_marshal_flags(screencopy_, 1, &screencopyFrameInterface, 1, 0, nullptr, 0, output_,
                               a.X, a.Y, a.Width, a.Height));
    wl_proxy_add_listener(
        frame, reinterpret_cast<void (**)(void)>(const_cast<TFrameListener*>(&frameListener)),
        &state);
    // Waits for what the frame tells, up to two seconds.
    auto await = [&](const bool& done) {
        const auto end = std::chrono::steady_clock::now() + 2s;
        // `done` refers to a field of state that the listener sets during dispatch, so the loop
        // sees it change.
        while (!done && !state.Failed) {
            if (wl_display_dispatch_pending(client_) < 0) return false;
            if (done || state.Failed) break;
            // Requests wait in a local buffer until flushed; without this, poll could wait for an
            // answer to something sway never received.
            wl_display_flush(client_);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{wl_display_get_fd(client_), POLLIN, 0};
            // Fails while events are still queued, in which case the loop goes round to dispatch
            // them. Once it succeeds, either a read or a cancel has to follow.
            if (wl_display_prepare_read(client_) != 0) continue;
            if (poll(&p, 1, int(left.count())) <= 0) {
                wl_display_cancel_read(client_);
                return false;
            }
            if (wl_display_read_events(client_) < 0) return false;
        }
        return done;
    };
    bool copied = false;
    // The description comes first because it gives the size, stride and format the buffer must
    // have. Each of the two waits has its own two seconds.
    if (await(state.Described)) {
        TCopyBuffer* b = copyBuffer_.get();
        if (!b || b->Width != state.Width || b->Height != state.Height ||
            b->Stride != state.Stride || b->Format != state.Format) {
            copyBuffer_ = std::make_unique<TCopyBuffer>();
            b = copyBuffer_.get();
            b->Width = state.Width, b->Height = state.Height, b->Stride = state.Stride;
            b->Format = state.Format;
            b->Bytes = std::size_t(state.Stride) * state.Height;
            // An anonymous file that both processes can map: sway gets the descriptor with the
            // pool and writes the pixels that are read here through Data.
            const int fd = memfd_create("glidebox-screen", MFD_CLOEXEC);
            if (fd >= 0 && ftruncate(fd, off_t(b->Bytes)) == 0) {
                void* data = mmap(nullptr, b->Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (data != MAP_FAILED) {
                    b->Data = data;
                    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int(b->Bytes));
                    b->Buffer = wl_shm_pool_create_buffer(pool, 0, int(b->Width), int(b->Height),
                                                          int(b->Stride), b->Format);
                    // The buffer keeps the pool's memory alive, so the pool object can go at once.
                    // The mapping likewise outlives the descriptor closed below.
                    wl_shm_pool_destroy(pool);
                }
            }
            if (fd >= 0) close(fd);
        }
        if (b->Buffer) {
            wl_proxy_marshal_flags(frame, 0, nullptr, 1, 0, b->Buffer);
            copied = await(state.Ready);
        }
    }
    // Reached on success and failure alike: the listener holds a pointer to the local state, so
    // the frame has to be gone before the method returns.
    wl_proxy_marshal_flags(frame, 1, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    wl_display_flush(client_);
    const bool rgb =
        state.Format == WL_SHM_FORMAT_XRGB8888 || state.Format == WL_SHM_FORMAT_ARGB8888;
    const bool bgr =
        state.Format == WL_SHM_FORMAT_XBGR8888 || state.Format == WL_SHM_FORMAT_ABGR8888;
    if (!copied || (!rgb && !bgr)) return shot;
    shot.Width = int(state.Width);
    shot.Height = int(state.Height);
    shot.Pixels.resize(std::size_t(shot.Width) * shot.Height);
    const bool flipped = state.Flags & 1;  // y_invert
    for (int y = 0; y < shot.Height; ++y) {
        // Rows are stepped in bytes by the stride, which may exceed the width's four bytes per
        // pixel. When flipped, row 0 of a 768-row shot is read from row 767.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const char*>(copyBuffer_->Data) +
            std::size_t(flipped ? shot.Height - 1 - y : y) * state.Stride);
        for (int x = 0; x < shot.Width; ++x) {
            const std::uint32_t p = row[x];
            // Gives 0xRRGGBB as Capture does. For the BGR formats red and blue change places,
            // 0xff996633 becoming 0x336699; for the others the top byte is just masked off.
            shot.Pixels[std::size_t(y) * shot.Width + x] =
                bgr ? (p & 0xff) << 16 | (p & 0xff00) | (p >> 16 & 0xff) : p & 0xffffff;
        }
    }
    return shot;
}

// The frame event closes the group of pointer events, and the round trip waits until sway has
// processed them.
void TSway::Flush() {
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_roundtrip(client_);
}

void TSway::MoveTo(double x, double y) {
    // The position is sent as a share of the layout's extent, both times 100 to keep two decimals:
    // at scale 2, x 10.25 goes out as 1025 of 51200. Coordinates must not be negative, and the
    // scale must be at least 1.
    const unsigned w = 1024 / unsigned(scale_), h = 768 / unsigned(scale_);
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, timeMs_, unsigned(x * 100), unsigned(y * 100),
                                            w * 100, h * 100);
    Flush();
}

void TSway::Button(unsigned code, bool press, unsigned gapMs) {
    zwlr_virtual_pointer_v1_button(pointer_, timeMs_, code, press ? 1 : 0);
    Flush();
    // The clock moves after the event is sent, so the gap separates it from the next one. In a
    // default Click starting at 1000 the release is stamped 1020, and the clock then stands at
    // 1720.
    timeMs_ += gapMs;
}

void TSway::Click(double x, double y, unsigned code, unsigned gapMs) {
    MoveTo(x, y);
    Button(code, true);
    Button(code, false, gapMs);
    Park();
}

// One logical pixel inside the corner: 1023,767 at scale 1 and 511,383 at scale 2.
void TSway::Park() { MoveTo(1024.0 / scale_ - 1, 768.0 / scale_ - 1); }

}  // namespace e2e
