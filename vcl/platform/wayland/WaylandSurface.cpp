/*
 * Works out a window's scale and its size in logical pixels, without calling Wayland.
 * TOutputScales holds the outputs' factors, TSurfaceScale chooses among them or takes the
 * compositor's preferred scale, and TWindowSize converts between device and logical lengths at
 * that scale. Scales are in units of ScaleOne, 120 to one, while the outputs' factors are whole
 * numbers.
 */
#include "vcl/platform/wayland/WaylandSurface.h"

#include <climits>

namespace vcl::platform::wayland {

void TOutputScales::Add(TOutputId id) {
    // Of gives 0 for an unknown output, so adding one twice keeps its entry.
    if (!Of(id)) outputs_.push_back({id});
}

void TOutputScales::Remove(TOutputId id) {
    std::erase_if(outputs_, [&](const TOutput& o) { return o.Id == id; });
}

void TOutputScales::Scale(TOutputId id, int factor) {
    // The factor waits in Announced until Done, so an output's changes take effect together.
    for (TOutput& o : outputs_)
        if (o.Id == id) o.Announced = std::clamp(factor, 1, MaxScale / ScaleOne);
}

bool TOutputScales::Done(TOutputId id) {
    for (TOutput& o : outputs_)
        if (o.Id == id && o.Scale != o.Announced) {
            o.Scale = o.Announced;
            return true;
        }
    return false;
}

int TOutputScales::Of(TOutputId id) const {
    for (const TOutput& o : outputs_)
        if (o.Id == id) return o.Scale;
    return 0;
}

int TOutputScales::Largest() const {
    int scale = 1;
    for (const TOutput& o : outputs_) scale = std::max(scale, o.Scale);
    return scale;
}

int TSurfaceScale::Enter(TOutputId id, const TOutputScales& outputs) {
    if (std::find(entered_.begin(), entered_.end(), id) == entered_.end()) entered_.push_back(id);
    return Of(outputs);
}

int TSurfaceScale::Leave(TOutputId id, const TOutputScales& outputs) {
    std::erase(entered_, id);
    return Of(outputs);
}

int TSurfaceScale::Preferred(int scale, const TOutputScales& outputs) {
    // A scale out of range is ignored and the former preference stays.
    if (scale >= MinScale && scale <= MaxScale) preferred_ = scale;
    return Of(outputs);
}

int TSurfaceScale::Of(const TOutputScales& outputs) const {
    if (preferred_) return preferred_;
    int scale = 0;
    for (TOutputId id : entered_) scale = std::max(scale, outputs.Of(id));
    // Entered outputs of factors 1 and 2 give 2 * 120 = 240; with none entered, the largest known
    // factor is used.
    return (scale ? scale : outputs.Largest()) * ScaleOne;
}

TToplevelConfigure ConfigureOf(std::int32_t width, std::int32_t height, const std::uint32_t* states,
                               std::size_t count) {
    constexpr std::uint32_t maximized = 1;
    return {std::max(0, width), std::max(0, height),
            std::find(states, states + count, maximized) != states + count};
}

// The buffer of L logical pixels is round(L * scale / 120), halves away from zero: the smallest
// L with L * scale / 120 >= device - 1/2, i.e. L * 2 * scale >= (2 * device - 1) * 120.
int LogicalHolding(std::int64_t device, int scale) {
    const std::int64_t n = (2 * device - 1) * ScaleOne, d = 2 * std::int64_t(scale);
    // Adding d - 1 rounds up: 101 device pixels at scale 180 give (24120 + 359) / 360 = 67, and 67
    // * 1.5 = 100.5 rounds to 101.
    return int(std::max<std::int64_t>(1, (n + d - 1) / d));
}

int TWindowSize::Held(int logical, int frame) const {
    // Leaves at least one device pixel for the client beside the frame.
    const int least = LogicalHolding(std::int64_t(frame) + 1, Scale);
    const int most = int(std::int64_t(MaxBufferLength) * ScaleOne / Scale);
    // The inner max keeps the bounds in order, as clamp requires.
    return std::clamp(logical, least, std::max(least, most));
}

int TWindowSize::OwnOf(int device, int frame, int& buffer) const {
    const int holding = LogicalHolding(device, Scale);
    const int logical = Held(holding, frame);
    // At scale 180, 100 device pixels need 67 logical ones, whose buffer would be 101; a viewport
    // allows exactly 100. A clamped length no longer matches `device`, so it gets 0.
    buffer = Viewport && logical == holding && device > frame ? device : 0;
    return logical;
}

void TWindowSize::RequestClient(int clientWidth, int clientHeight) {
    const auto device = [](int client, int frame) {
        return int(std::min<std::int64_t>(INT_MAX, std::int64_t(client) + frame));
    };
    OwnWidth = Width = OwnOf(device(clientWidth, Frame.Width()), Frame.Width(), OwnBufferWidth);
    OwnHeight = Height =
        OwnOf(device(clientHeight, Frame.Height()), Frame.Height(), OwnBufferHeight);
}

void TWindowSize::Configure(int width, int height) {
    // A length of 0 leaves the choice to the window, which returns to its own; OwnWidth is not
    // changed here, so it survives maximizing.
    Width = Held(width > 0 ? width : OwnWidth, Frame.Width());
    Height = Held(height > 0 ? height : OwnHeight, Frame.Height());
}

void TWindowSize::Rescale(int scale, bool ownFrame) {
    Scale = scale;
    Frame = TFrame::At(scale, ownFrame);
    // These are device pixels of the former scale, so they no longer apply.
    OwnBufferWidth = OwnBufferHeight = 0;
}

}  // namespace vcl::platform::wayland
