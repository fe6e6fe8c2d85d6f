// A file's version resource, read as Explorer reads it for the file's properties: the fixed
// version numbers and the strings of the first translation it lists.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

class TVersionInfo {
public:
    explicit TVersionInfo(const std::wstring& path) {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (!size) return;
        data_.resize(size);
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
        std::swprintf(block, 64, L"\\StringFileInfo\\%04X%04X", pair[0], pair[1]);
        return block;
    }
    std::wstring String(const std::wstring& name) const {
        const auto* text = static_cast<const wchar_t*>(Query(StringBlock() + L"\\" + name));
        return text ? text : L"(missing)";
    }

private:
    const void* Query(const std::wstring& what) const {
        void* value = nullptr;
        UINT length = 0;
        if (data_.empty() || !VerQueryValueW(data_.data(), what.c_str(), &value, &length) ||
            !length)
            return nullptr;
        return value;
    }
    std::vector<char> data_;
};
