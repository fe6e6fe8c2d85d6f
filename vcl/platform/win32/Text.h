// UTF-8, the layer's text, to and from UTF-16, the system's.
#pragma once

#include <string>

namespace vcl::platform::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace vcl::platform::win32
