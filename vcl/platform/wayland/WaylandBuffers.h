// The window's buffers in shared memory: the ones of its size (one shown, one on its way back,
// one being drawn), those of an old size until the compositor lets go of them, and the stale
// areas of each, so that a buffer taken up again is brought up to date from the newest. While
// the compositor holds every one, drawing goes on in memory of the window's own, committed once
// a buffer comes back: a compositor that keeps them stalls nothing but the picture. The shell's
// side effects; the pixels are WaylandPixels'.
#pragma once

#include <cstddef>
#include <vector>

#include "vcl/platform/wayland/WaylandClient.h"
#include "vcl/platform/wayland/WaylandPixels.h"

namespace vcl::platform::wayland {

class TConnection;

// A wl_shm buffer of XRGB8888 in memory of its own.
struct TBuffer {
    wl_buffer* Buffer = nullptr;
    wl_shm_pool* Pool = nullptr;  // kept with the buffer: a fault the compositor reports names it
    TPixels Pixels;
    std::size_t Bytes = 0;
    bool Busy = false;  // the compositor holds it until its release
    // Of a size no longer wanted while the compositor held it: in this list of its set's,
    // destroyed when released (or with the set).
    std::vector<TBuffer*>* Retired = nullptr;
    bool FrameStale = true;  // the own frame is to be drawn into it
    TRegion Stale;           // damage committed since it was last brought up to date

    // Throws Exception for a size beyond shared memory's reach, std::bad_alloc when there is no
    // memory for it. Without `shm`, memory of the window's own that no compositor sees
    // (Buffer null).
    static TBuffer* Create(wl_shm* shm, int width, int height);
    ~TBuffer();
};

class TBufferSet {
public:
    static constexpr std::size_t MaxBuffers = 3;
    // Buffers of old sizes kept while the compositor holds them; beyond these, the oldest are
    // destroyed held. The protocol allows it (only what the compositor would show of one is then
    // undefined, and these are of sizes it shows no longer), and a compositor that never lets go
    // cannot make the window's memory grow.
    static constexpr std::size_t MaxRetired = 4;

    explicit TBufferSet(TConnection& c) : c_(c) {}
    ~TBufferSet();
    TBufferSet(const TBufferSet&) = delete;
    TBufferSet& operator=(const TBufferSet&) = delete;

    // The buffer to draw into at `width` x `height`, brought up to date with the one last
    // committed when that is of the same size. Buffers of another size go (when the compositor
    // lets go of them); while all are the compositor's, it is the window's own memory.
    TBuffer& Back(int width, int height);
    TBuffer* Drawing() const { return back_; }  // null when nothing is being drawn
    // The buffer to commit what is drawn in: Drawing(), or while that is the window's own memory
    // a buffer the compositor has let go of, made the same; null while there is none.
    TBuffer* Ready();
    TBuffer* Shown() const { return front_; }  // the one last committed
    TRegion& Damage() { return damage_; }      // of the one being drawn, in buffer pixels
    // The one being drawn has been attached and committed with Damage(): it is the
    // compositor's, and every other buffer misses that damage.
    void Committed();
    // The own frame is to be drawn again in every buffer.
    void FrameStale();

private:
    TConnection& c_;
    std::vector<TBuffer*> buffers_;  // of the current size, busy or not
    std::vector<TBuffer*> retired_;  // of other sizes, still the compositor's
    TBuffer* spare_ = nullptr;       // of the current size, drawn in while all of those are busy
    TBuffer* back_ = nullptr;
    TBuffer* front_ = nullptr;
    TRegion damage_;
};

}  // namespace vcl::platform::wayland
