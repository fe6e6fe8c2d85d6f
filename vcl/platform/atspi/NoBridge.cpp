// The bridge of a build without accessibility (GLIDEBOX_ACCESSIBILITY off): it never starts, so
// the window backends run as they do in a session without a bus, and nothing of D-Bus is built.
#include "vcl/platform/atspi/AtspiBridge.h"

namespace vcl::platform::atspi {

struct TBridge::TState {};

std::unique_ptr<TBridge> TBridge::Open(std::string) { return nullptr; }
TBridge::~TBridge() = default;
bool TBridge::Wanted() { return false; }
bool TBridge::Reading() const { return false; }
void TBridge::Publish(TAccessibleUpdate) {}
void TBridge::SetOrigin(TPoint) {}

}  // namespace vcl::platform::atspi
