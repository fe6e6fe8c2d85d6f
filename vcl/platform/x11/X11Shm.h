// MIT-SHM for the X11 backend's large presents: the pixels are copied into a segment the server
// has attached and only a small request goes through the socket. It is spoken through libX11's own
// request functions, so that no other library (libXext) is loaded for it. Only where the server
// is on this machine and can attach the segment; otherwise the window sends through the socket.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vcl/platform/Platform.h"

namespace vcl::platform::x11 {

// The least area, in pixels, sent through a shared segment: below it the socket is as fast (a
// click's few thousand pixels; bench_shm_crossover measures it).
constexpr int SharedMinPixels = 16384;
// The largest segment: a frame of more (a window of 2,900 x 2,900 pixels) goes through the socket,
// so that a huge window's memory is not held twice.
constexpr std::size_t SharedMaxBytes = std::size_t(32) << 20;

// A segment of the process's, attached by the display's server.
class TSharedImage {
public:
    // A segment of `bytes` attached by the server of `dpy`; null when the connection is not a
    // local socket (a remote display), the server has no MIT-SHM, or its attach fails (the
    // server in another IPC namespace, say): none of which is reported, the socket serving
    // instead. Makes round trips: the extension's query and the attach.
    static std::unique_ptr<TSharedImage> Attach(Display* dpy, std::size_t bytes);
    ~TSharedImage();  // detached by the server and by the process
    TSharedImage(const TSharedImage&) = delete;
    TSharedImage& operator=(const TSharedImage&) = delete;

    std::size_t Size() const { return size_; }
    // The segment, to be written only once the server has read the last put from it: waits for
    // that (a round trip) unless an event or reply has already shown it.
    std::uint8_t* Writable();
    // Shows the `area` of the layer's pixels (its own format) on `window`: copies them into the
    // segment (which must hold them) and sends the put.
    void Put(Drawable window, GC gc, int depth, const TPixels& pixels, const TRect& area);

private:
    TSharedImage(Display* dpy, int opcode, std::uint32_t segment, int id, std::uint8_t* data,
                 std::size_t size)
        : dpy_(dpy), opcode_(opcode), segment_(segment), id_(id), data_(data), size_(size) {}
    Display* dpy_;
    int opcode_;
    std::uint32_t segment_;  // the server's name for it
    int id_;
    std::uint8_t* data_;
    std::size_t size_;
    unsigned long lastPut_ = 0;  // the request that last read the segment
};

}  // namespace vcl::platform::x11
