// The web backend's shell: the glue's side effects (glue.js) behind the seam. The canvas is the
// window: its backing store holds the layer's pixels 1:1 and is laid out at its logical size in
// CSS pixels. The browser runs the loop (IPlatform::RunLoop): the glue calls the layer's step
// when an event has come or its next timer is due, and nothing runs while the page is idle.
#include <emscripten.h>

#include <array>

#include "vcl/platform/Backends.h"
#include "vcl/platform/web/WebEvents.h"
#include "vcl/platform/web/WebPlatform.h"

// clang-format off
EM_JS(int, gb_has_canvas, (), { return document.getElementById('canvas') ? 1 : 0; });
EM_JS(double, gb_ratio, (), { return devicePixelRatio; });
EM_JS(void, gb_open, (int width, int height, int scale, const char* title), {
    GB.open(width, height, scale, UTF8ToString(title));
});
EM_JS(void, gb_resize, (int width, int height, int scale), { GB.resize(width, height, scale); });
EM_JS(void, gb_present, (const void* rgba, int x, int y, int width, int height), {
    GB.present(rgba, x, y, width, height);
});
EM_JS(int, gb_next, (double* out), {
    var r = GB.queue.shift();
    if (!r) return 0;
    for (var i = 0; i < 15; ++i) HEAPF64[(out >> 3) + i] = +(r[i] || 0);
    return 1;
});
EM_JS(void, gb_schedule, (int delay), { GB.schedule(delay); });
EM_JS(void, gb_aria, (const char* json), { GB.aria(UTF8ToString(json)); });
// clang-format on

extern "C" void gb_wake();

namespace vcl::platform::web {

namespace {

// A record of the glue's queue: TPointerInput's fields in its order, then the new ratio of a
// density change.
enum : int { recordDensity = 10 };
using TRecord = std::array<double, 15>;

TPointerInput InputOf(const TRecord& r) {
    TPointerInput in;
    in.Kind = TInputKind(int(r[0]));
    in.PointerId = int(r[1]);
    in.Type = TPointerType(int(r[2]));
    in.Button = int(r[3]);
    in.Buttons = unsigned(r[4]);
    in.X = r[5];
    in.Y = r[6];
    in.Shift = r[7] != 0;
    in.Ctrl = r[8] != 0;
    in.Alt = r[9] != 0;
    in.TimeMs = r[10];
    in.DeltaX = r[11];
    in.DeltaY = r[12];
    in.DeltaMode = int(r[13]);
    return in;
}

class TWebWindow : public IWindow {
public:
    TWebWindow(const TWindowOptions& options, int scale) : scale_(scale) {
        size_.Changes(options.ClientWidth, options.ClientHeight);
        gb_open(options.ClientWidth, options.ClientHeight, scale_, options.Title.c_str());
    }

    void Show() override {}

    void Present(const TPixels& pixels, const TRect& area) override {
        if (area.IsEmpty()) return;
        ToRgba(pixels, area, rgba_);
        gb_present(rgba_.data(), area.Left, area.Top, area.Width(), area.Height());
    }

    // Never waits: the browser calls the loop's step again when something has come.
    bool NextEvent(TEvent& event, int) override {
        if (!wantedReported_) {  // a page is always readable: the tree is mirrored from the start
            wantedReported_ = true;
            event = TEvent{};
            event.Kind = TEventKind::AccessibleWanted;
            return true;
        }
        if (!pending_.empty()) {  // the size SetClientSize gave, before anything that follows
            event = pending_.front();
            pending_.erase(pending_.begin());
            return true;
        }
        TRecord r{};
        while (gb_next(r.data()))
            if (Translate(r, event)) return true;
        return false;
    }

    void SetClientSize(int width, int height) override {
        gb_resize(width, height, scale_);
        if (size_.Changes(width, height)) {
            TEvent e;
            e.Kind = TEventKind::Resize;
            e.Width = width;
            e.Height = height;
            pending_.push_back(e);
        }
    }

    void AccessibleChanged(IAccessibleSource& source) override {
        TAccessibleUpdate update = source.Take();
        if (mirrored_ && update.Changes.empty()) return;
        mirrored_ = true;
        gb_aria(AriaJson(*update.Tree, scale_).c_str());
    }

private:
    bool Translate(const TRecord& r, TEvent& e) {
        if (int(r[0]) == recordDensity) {
            const int scale = ScaleForRatio(r[14]);
            if (scale == scale_) return false;
            scale_ = scale;
            e = TEvent{};
            e.Kind = TEventKind::DensityChanged;
            e.Scale = scale;
            return true;
        }
        return TranslateInput(InputOf(r), pointer_, scale_, e);
    }

    int scale_;
    TClientSize size_;
    TPointerState pointer_;
    std::vector<std::uint8_t> rgba_;
    std::vector<TEvent> pending_;
    bool wantedReported_ = false, mirrored_ = false;
};

class TWebPlatform : public IPlatform {
public:
    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) override {
        return std::make_unique<TWebWindow>(options, Scale());
    }
    std::uint64_t NowMs() override { return std::uint64_t(emscripten_get_now()); }
    int Scale() override { return ScaleForRatio(gb_ratio()); }
    // The page's loop is the browser's: the step runs from the glue's callbacks (gb_wake).
    void RunLoop(std::function<int()> step) override {
        loopStep = std::move(step);
        gb_wake();
    }
    static inline std::function<int()> loopStep;
};

}  // namespace

// Called by the glue when an event has been queued or the delay last scheduled has passed: runs
// the layer's step, then asks to be called when its next timer is due. An event that comes
// while the step runs is queued and read by it; the glue calls again for what it left.
extern "C" EMSCRIPTEN_KEEPALIVE void gb_wake() {
    if (!TWebPlatform::loopStep) return;
    const int delay = TWebPlatform::loopStep();
    if (delay == IPlatform::StopLoop) TWebPlatform::loopStep = nullptr;
    gb_schedule(delay);
}

std::unique_ptr<IPlatform> Open() {
    if (!gb_has_canvas()) throw Exception("the page has no canvas to draw in");
    return std::make_unique<TWebPlatform>();
}

}  // namespace vcl::platform::web

namespace vcl::platform {

std::unique_ptr<IPlatform> OpenPlatform() { return OpenFirst({{"web", web::Open}}); }

}  // namespace vcl::platform
