#include "vcl/platform/StdSystem.h"

#include <chrono>
#include <future>
#include <system_error>

#include "vcl/platform/Platform.h"

namespace vcl::platform {

std::function<void()> StartThread(std::function<void()> work) {
    try {
        std::shared_future<void> done = std::async(std::launch::async, std::move(work)).share();
        return [done] { done.wait(); };
    } catch (const std::system_error&) {  // no thread to be had: the caller does the work
        return {};
    }
}

// The time of day in nanoseconds, plus the steady clock's count: on systems whose time of day
// moves in coarse ticks (a millisecond or more on Windows), the steady clock still tells two
// readings within one tick apart.
std::uint64_t SeedClock() {
    using std::chrono::duration_cast;
    using std::chrono::nanoseconds;
    auto wall = std::chrono::system_clock::now().time_since_epoch();
    auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return std::uint64_t(duration_cast<nanoseconds>(wall).count()) +
           std::uint64_t(duration_cast<nanoseconds>(steady).count());
}

}  // namespace vcl::platform
