// Prints strings of a file's version resource, one "Name=value" line each, as Explorer shows them
// in the file's properties:
//   win32_version.exe FILE NAME...
// Exits with 1 when the file has no version resource.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Win32VersionInfo.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: win32_version FILE NAME...\n", stderr);
        return 2;
    }
    TVersionInfo info(argv[1]);
    if (!info.Found()) {
        std::fwprintf(stderr, L"%ls has no version resource\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i)
        std::wprintf(L"%ls=%ls\n", argv[i], info.String(argv[i]).c_str());
    return 0;
}
