// The web page as a display of the end-to-end scenarios: the page of a site folder in a headless
// Chromium, driven by tests/web/display.py through the DevTools protocol.
#pragma once

#include <memory>
#include <string>

#include "Display.h"

namespace e2e {

// A display showing the page of `site` (build-web/site), with no page loaded yet.
std::unique_ptr<IDisplay> MakeChromiumDisplay(const std::string& site);

}  // namespace e2e
