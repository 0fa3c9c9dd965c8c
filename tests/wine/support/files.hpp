// Files and folders for the Wine tests: where the built programs are, fresh folders of their own,
// and whole files read and written. The one reader of whole files is defined here, so that the
// installer's test and the stand-in libraries, which build without the rest, read with it too.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/win32.hpp"

namespace brim::test {

// Full path of a program built next to the test program.
std::wstring program_path(const wchar_t* exe_name);

// A new, empty folder under the temporary folder, unique to this call.
std::wstring fresh_folder(std::wstring_view name);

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

bool write_file(const std::wstring& path, std::string_view bytes);

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace brim::test
