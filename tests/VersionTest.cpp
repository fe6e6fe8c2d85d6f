// The Windows program's version resource, read back as Explorer reads it for the file's
// properties: the fixed version numbers and the English strings, from the project's version and
// vendor.
#include "Win32VersionInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Widens byte by byte, which is right only for ASCII text.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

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
