// The program's name, arguments and resources, as Windows keeps them.
#include "vcl/platform/win32/System.h"

#include <cstring>
#include <deque>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/win32/Text.h"

namespace vcl::platform {

std::string ProgramName() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, n);
    if (auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos)
        name.erase(0, slash + 1);
    if (auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
    return win32::Utf8(name);
}

// The system parses a command line the way the C run time does (quotes, backslashes before
// them) in shell32, which is loaded only when there is something after the program's name: a
// program started without arguments, as from its Start-menu entry, never maps it. The name itself
// ends at its closing quote, or else at the first blank.
std::vector<std::string> CommandLine() {
    const wchar_t* line = GetCommandLineW();
    const wchar_t* rest = line;
    if (*rest == L'"') {
        for (++rest; *rest && *rest != L'"'; ++rest) {
        }
        if (*rest) ++rest;
    } else {
        while (*rest && *rest != L' ' && *rest != L'\t') ++rest;
    }
    while (*rest == L' ' || *rest == L'\t') ++rest;
    if (!*rest) return {};
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    using TSplit = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    auto split = shell ? reinterpret_cast<TSplit>(
                             reinterpret_cast<void*>(GetProcAddress(shell, "CommandLineToArgvW")))
                       : nullptr;
    int count = 0;
    LPWSTR* words = split ? split(line, &count) : nullptr;
    std::vector<std::string> args;
    for (int i = 1; words && i < count; ++i) args.push_back(win32::Utf8(words[i]));
    if (words) LocalFree(words);
    return args;
}

namespace {

#pragma pack(push, 2)
struct TGroupEntry {  // an icon group's entry, as the resource compiler stores it
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

TResourceBytes Bytes(HRSRC found) {
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    if (!loaded) return {};
    return {static_cast<const unsigned char*>(LockResource(loaded)),
            std::size_t(SizeofResource(nullptr, found))};
}

// An icon resource is a group that names its images by id; the .ico file it was made from is
// the group's header followed by the images, each entry giving its image's offset.
TResourceBytes IconFile(const std::string& name) {
    TResourceBytes group = Bytes(FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(14)));
    if (group.Size < 6) return {};
    WORD count = 0;
    std::memcpy(&count, group.Data + 4, 2);
    if (group.Size < 6 + std::size_t(count) * sizeof(TGroupEntry)) return {};
    static std::deque<std::vector<unsigned char>> files;
    std::vector<unsigned char>& file = files.emplace_back(group.Data, group.Data + 6);
    std::vector<unsigned char> images;
    DWORD offset = 6 + 16 * DWORD(count);
    for (WORD i = 0; i < count; ++i) {
        TGroupEntry entry;
        std::memcpy(&entry, group.Data + 6 + i * sizeof(TGroupEntry), sizeof entry);
        TResourceBytes image =
            Bytes(FindResourceA(nullptr, MAKEINTRESOURCEA(entry.Id), MAKEINTRESOURCEA(3)));
        if (!image.Data) return {};
        unsigned char record[16];
        std::memcpy(record, &entry, 12);
        DWORD at = offset + DWORD(images.size());
        std::memcpy(record + 12, &at, 4);
        file.insert(file.end(), record, record + 16);
        images.insert(images.end(), image.Data, image.Data + image.Size);
    }
    file.insert(file.end(), images.begin(), images.end());
    return {file.data(), file.size()};
}

}  // namespace

TResourceBytes SystemResource(const std::string& name) {
    TResourceBytes data = Bytes(FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10)));
    return data.Data ? data : IconFile(name);
}

}  // namespace vcl::platform
