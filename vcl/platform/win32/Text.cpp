/*
 * Converts text between UTF-8 and UTF-16 in two passes, one to measure and one to fill.
 */
#include "vcl/platform/win32/System.h"

#include "vcl/platform/win32/Text.h"

namespace vcl::platform::win32 {

std::wstring Wide(const std::string& utf8) {
    // With no output buffer the call returns the length needed. The size is passed explicitly, so
    // no terminator is counted.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace vcl::platform::win32
