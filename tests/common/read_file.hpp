// The one reader of whole files for every test program on Windows: the Wine tests, the
// installer's test and the stand-in libraries, which build without the rest and so include this
// by its path from theirs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win/win32.hpp"

namespace brim::test {

// A whole file as it is now, while other handles may write or delete it; nothing when it cannot
// be opened.
inline std::optional<std::string> read_file(const std::wstring& path) {
    UniqueHandle file = owned_file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

}  // namespace brim::test
