/*
 * Keeps a window's drawing going through a small set of buffers shared with the compositor. Back
 * chooses one to draw in and copies into it what it missed from the one last committed; Ready
 * gives the one that may be attached, and Committed then hands it over and notes the new damage as
 * stale in the others. The compositor's release arrives at the listener, which frees the buffer
 * for reuse or deletes it when its size is outdated.
 */
#include "vcl/platform/wayland/WaylandBuffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "vcl/platform/wayland/WaylandConnection.h"

namespace vcl::platform::wayland {

namespace {
const wl_buffer_listener bufferListener = {[](void* data, wl_buffer*) {
    auto* b = static_cast<TBuffer*>(data);
    b->Busy = false;
    // A retired buffer is in no other list, so its release is its end. It leaves the list first,
    // or the set's destructor would delete it again.
    if (b->Retired) {
        std::erase(*b->Retired, b);
        delete b;
    }
}};
}  // namespace

TBuffer* TBuffer::Create(wl_shm* shm, int width, int height) {
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t bytes = stride * std::size_t(height);
    // wl_shm takes pool sizes as signed 32-bit numbers: 30000 x 20000 pixels need 2,400,000,000
    // bytes, over the limit of 2,147,483,647, and are refused before anything is allocated.
    if (bytes > std::size_t(INT32_MAX))
        throw Exception("a window of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too large for the compositor's shared memory");
    if (!shm) {
        void* data =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) throw std::bad_alloc();
        auto* b = new TBuffer;
        b->Bytes = bytes;
        b->Pixels = {static_cast<std::uint32_t*>(data), width, height, width};
        return b;
    }
    int fd = memfd_create("glidebox-buffer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
        if (fd >= 0) close(fd);
        throw std::bad_alloc();
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        throw std::bad_alloc();
    }
    auto* b = new TBuffer;
    b->Bytes = bytes;
    b->Pixels = {static_cast<std::uint32_t*>(data), width, height, width};
    b->Pool = wl_shm_create_pool(shm, fd, int(bytes));
    b->Buffer =
        wl_shm_pool_create_buffer(b->Pool, 0, width, height, int(stride), WL_SHM_FORMAT_XRGB8888);
    // The mapping outlives the descriptor, and libwayland sends a duplicate of its own, so no
    // buffer keeps one open.
    close(fd);
    wl_buffer_add_listener(b->Buffer, &bufferListener, b);
    return b;
}

TBuffer::~TBuffer() {
    if (Buffer) wl_buffer_destroy(Buffer);
    if (Pool) wl_shm_pool_destroy(Pool);
    if (Pixels.Data) munmap(Pixels.Data, Bytes);
}

TBufferSet::~TBufferSet() {
    // back_ and front_ point at buffers owned by these lists or by spare_, so they are not deleted
    // themselves.
    for (TBuffer* b : buffers_) delete b;
    for (TBuffer* b : retired_) delete b;
    delete spare_;
}

TBuffer& TBufferSet::Back(int width, int height) {
    if (back_ && back_->Pixels.Width == width && back_->Pixels.Height == height) return *back_;
    // Buffers of another size go: at once when free, else when the compositor lets go of them.
    if (!buffers_.empty() &&
        (buffers_[0]->Pixels.Width != width || buffers_[0]->Pixels.Height != height)) {
        for (TBuffer* b : buffers_) {
            if (b == front_) front_ = nullptr;
            if (b->Busy) {
                b->Retired = &retired_;
                retired_.push_back(b);
            } else {
                delete b;
            }
        }
        buffers_.clear();
        // Two resizes with three held buffers each make six retired ones: the two oldest are
        // deleted here and four stay.
        while (retired_.size() > MaxRetired) {
            delete retired_.front();
            retired_.erase(retired_.begin());
        }
        delete spare_;
        spare_ = nullptr;
        back_ = nullptr;
        damage_.Clear();
    }
    const bool sameAsFront =
        front_ && front_->Pixels.Width == width && front_->Pixels.Height == height;
    for (TBuffer* b : buffers_)
        if (!b->Busy) {
            back_ = b;
            break;
        }
    if (!back_ && buffers_.size() < MaxBuffers) {
        back_ = TBuffer::Create(c_.Shm, width, height);
        if (sameAsFront) back_->Stale.Add({0, 0, width, height});
        buffers_.push_back(back_);
    } else if (!back_) {
        // All are the compositor's: drawing goes on in the window's own memory.
        if (!spare_) {
            spare_ = TBuffer::Create(nullptr, width, height);
            if (sameAsFront) spare_->Stale.Add({0, 0, width, height});
        }
        back_ = spare_;
    }
    if (sameAsFront && back_ != front_)
        for (const TRect& r : back_->Stale.Rects()) CopyBetween(front_->Pixels, back_->Pixels, r);
    back_->Stale.Clear();
    return *back_;
}

TBuffer* TBufferSet::Ready() {
    if (back_ != spare_ || !back_) return back_;
    for (TBuffer* b : buffers_)
        if (!b->Busy) {
            // The whole picture is copied, since b may lack any part of it. back_ then moves to b,
            // so a reference Back gave earlier no longer names the buffer being drawn.
            CopyBetween(spare_->Pixels, b->Pixels, {0, 0, b->Pixels.Width, b->Pixels.Height});
            b->Stale.Clear();
            b->FrameStale = spare_->FrameStale;
            return back_ = b;
        }
    return nullptr;
}

// Needs a back_ that Ready has returned, not the spare. With buffers A, B and C, damage committed
// in B and then in C gathers in A's Stale, and Back copies those areas from C when A is next
// taken.
void TBufferSet::Committed() {
    back_->Busy = true;
    for (TBuffer* b : buffers_)
        if (b != back_)
            for (const TRect& r : damage_.Rects()) b->Stale.Add(r);
    if (spare_)
        for (const TRect& r : damage_.Rects()) spare_->Stale.Add(r);
    damage_.Clear();
    front_ = back_;
    back_ = nullptr;
}

void TBufferSet::FrameStale() {
    for (TBuffer* b : buffers_) b->FrameStale = true;
    if (spare_) spare_->FrameStale = true;
}

}  // namespace vcl::platform::wayland
