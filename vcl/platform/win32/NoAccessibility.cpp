// The window's accessibility in a build without it (GLIDEBOX_ACCESSIBILITY off): it answers no
// WM_GETOBJECT, so DefWindowProc gives the system's own objects and nothing of MSAA or UI
// Automation is built or loaded.
#include "vcl/platform/win32/Win32Accessible.h"

namespace vcl::platform::win32 {

std::unique_ptr<TWindowAccessibility> TWindowAccessibility::Open(HWND) { return nullptr; }
bool TWindowAccessibility::Answers(LPARAM) { return false; }
TWindowAccessibility::~TWindowAccessibility() = default;
void TWindowAccessibility::Publish(const TAccessibleUpdate&) {}
bool TWindowAccessibility::Answer(WPARAM, LPARAM, LRESULT&) { return false; }

}  // namespace vcl::platform::win32
