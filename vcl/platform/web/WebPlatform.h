// The web backend: the window is the page's canvas, drawn at the display's devicePixelRatio.
#pragma once

#include <memory>

#include "vcl/platform/Platform.h"

namespace vcl::platform::web {

// The page's display; throws vcl::Exception when the page has no canvas to draw in.
std::unique_ptr<IPlatform> Open();

}  // namespace vcl::platform::web
