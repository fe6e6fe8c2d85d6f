// What a desktop system offers through the C++ library, for its platforms: a thread for work in
// the background, and (Platform.h's SeedClock) the clocks that seed the random numbers. A page in
// a browser has neither thread nor these clocks' error paths, and brings its own.
#pragma once

#include <functional>

namespace vcl::platform {

// Runs `work` on a thread of its own and returns what waits for its end (callable more than
// once), for a font source's InBackground; an empty function, with nothing run, when no thread
// can be started.
std::function<void()> StartThread(std::function<void()> work);

}  // namespace vcl::platform
