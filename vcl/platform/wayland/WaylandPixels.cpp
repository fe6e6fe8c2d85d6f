/*
 * Moves 32-bit pixels between the painted layer and a window's buffers, turning client coordinates
 * into buffer ones by adding the frame's client origin, and keeps a short list of changed
 * rectangles. Rows are addressed through each buffer's own Stride, so source and destination may
 * differ in width. The copies do no bounds check: a rectangle, with Right and Bottom excluded,
 * must already lie inside the pixels it names.
 */
#include "vcl/platform/wayland/WaylandPixels.h"

#include <algorithm>
#include <cstring>

namespace vcl::platform::wayland {

void CopyFromLayer(const TPixels& from, const TRect& area, const TPixels& to, TPoint offset) {
    for (int y = area.Top; y < area.Bottom; ++y) {
        const std::uint32_t* src = from.Data + std::size_t(y) * from.Stride + area.Left;
        std::uint32_t* dst = to.Data + std::size_t(y + offset.Y) * to.Stride + area.Left + offset.X;
        for (int x = 0, n = area.Width(); x < n; ++x) dst[x] = src[x] | Opaque;
    }
}

TRect PresentInto(const TPixels& from, const TRect& area, const TPixels& to, const TFrame& frame) {
    CopyFromLayer(from, area, to, frame.ClientOrigin());
    return area.Offset(frame.ClientOrigin());
}

TPixels ClientArea(const TPixels& buffer, const TFrame& frame, int width, int height) {
    const TPoint o = frame.ClientOrigin();
    return {buffer.Data + std::size_t(o.Y) * buffer.Stride + o.X, width, height, buffer.Stride};
}

TRect MarkOpaque(const TPixels& buffer, const TRect& area, const TFrame& frame) {
    const TRect r = area.Offset(frame.ClientOrigin());
    for (int y = r.Top; y < r.Bottom; ++y) {
        std::uint32_t* row = buffer.Data + std::size_t(y) * buffer.Stride;
        for (int x = r.Left; x < r.Right; ++x) row[x] |= Opaque;
    }
    return r;
}

void CopyBetween(const TPixels& from, const TPixels& to, const TRect& area) {
    for (int y = area.Top; y < area.Bottom; ++y)
        std::memcpy(to.Data + std::size_t(y) * to.Stride + area.Left,
                    from.Data + std::size_t(y) * from.Stride + area.Left,
                    std::size_t(area.Width()) * 4);
}

void TRegion::Add(const TRect& r) {
    if (r.IsEmpty()) return;
    TRect grown = r;
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects_.begin(); it != rects_.end(); ++it) {
            // Growing by one pixel on each side lets edge neighbours meet: with `grown` at 0..10
            // and a kept one at 10..20, the probe reaches 11 and the overlap 10..11 is not empty.
            const TRect touch =
                it->Intersect({grown.Left - 1, grown.Top - 1, grown.Right + 1, grown.Bottom + 1});
            if (!touch.IsEmpty()) {
                grown = grown.Union(*it);
                // The larger union may now touch rectangles already passed over, so the scan
                // starts again; erase has also invalidated `it`.
                rects_.erase(it);
                merged = true;
                break;
            }
        }
    }
    rects_.push_back(grown);
    if (rects_.size() > MaxRects) {
        TRect all;
        for (const TRect& x : rects_) all = all.Union(x);
        rects_.assign(1, all);
    }
}

}  // namespace vcl::platform::wayland
