// The Windows program's version resource, read back as Explorer reads it for the file's
// properties: the fixed version numbers and the English strings, from the project's version and
// vendor.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Widens byte by byte, which is right only for ASCII text.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Keeps the file's raw version data and looks values up in it. The pointers it returns point into
// data_, so they must not outlive the object.
class TVersionInfo {
public:
    explicit TVersionInfo(const std::wstring& path) {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // A size of 0 means that no version information could be read; data_ stays empty and
        // Found() is false.
        if (!size) return;
        data_.resize(size);
        // Emptied on failure, so that Found() does not report a buffer that was never filled.
        if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) data_.clear();
    }
    bool Found() const { return !data_.empty(); }
    const VS_FIXEDFILEINFO* Fixed() const {
        return static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\"));
    }
    // The first translation the resource lists, as "\StringFileInfo\<lang><codepage>".
    std::wstring StringBlock() const {
        const auto* pair = static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation"));
        if (!pair) return {};
        wchar_t block[64];
        // The pair is language, then code page, each as four hex digits: 0x0409 and 0x04B0 give
        // 040904B0.
        std::swprintf(block, 64, L"\\StringFileInfo\\%04X%04X", pair[0], pair[1]);
        return block;
    }
    std::wstring String(const std::wstring& name) const {
        const auto* text = static_cast<const wchar_t*>(Query(StringBlock() + L"\\" + name));
        // The placeholder makes an absent string show up as an ordinary mismatch in the test's
        // output.
        return text ? text : L"(missing)";
    }

private:
    const void* Query(const std::wstring& what) const {
        void* value = nullptr;
        UINT length = 0;
        // The empty check comes first, so VerQueryValueW is not called without data. A value of
        // length 0 counts as absent.
        if (data_.empty() || !VerQueryValueW(data_.data(), what.c_str(), &value, &length) ||
            !length)
            return nullptr;
        return value;
    }
    std::vector<char> data_;
};

TEST(Version, TheProgramCarriesTheProjectsVersion) {
    TVersionInfo info(Wide(GLIDEBOX_WINDOWS_PROGRAM));
    ASSERT_TRUE(info.Found()) << GLIDEBOX_WINDOWS_PROGRAM << " has no version resource";
    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(GLIDEBOX_PROJECT_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    // MAKELONG takes the low word first. Version 1.2.3 gives ms 0x00010002 and ls 0x00030000, with
    // the fourth number 0.
    const DWORD ms = MAKELONG(minor, major), ls = MAKELONG(0, patch);
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);  // neither debug nor pre-release

    EXPECT_EQ(info.StringBlock(), L"\\StringFileInfo\\040904B0");  // U.S. English, Unicode
    const struct {
        const wchar_t* Name;
        std::wstring Value;
    } fields[] = {
        {L"FileDescription", L"Glidebox"},
        {L"ProductName", L"Glidebox"},
        {L"OriginalFilename", L"glidebox.exe"},
        {L"CompanyName", Wide(GLIDEBOX_PROJECT_VENDOR)},
        {L"LegalCopyright", L"Copyright (C) " + Wide(GLIDEBOX_PROJECT_VENDOR)},
        {L"FileVersion", Wide(GLIDEBOX_PROJECT_VERSION)},
        {L"ProductVersion", Wide(GLIDEBOX_PROJECT_VERSION)},
    };
    // EXPECT_EQ lets the loop go on, so one run reports every wrong string, each with its name.
    for (const auto& field : fields)
        EXPECT_EQ(info.String(field.Name), field.Value)
            << std::string(field.Name, field.Name + wcslen(field.Name));
}

}  // namespace
