// Files and folders for the Wine tests: where the built programs are, fresh folders of their own,
// and whole files read and written.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brim::test {

// Full path of a program built next to the test program.
std::wstring program_path(const wchar_t* exe_name);

// A new, empty folder under the temporary folder, unique to this call.
std::wstring fresh_folder(std::wstring_view name);

std::optional<std::string> read_file(const std::wstring& path);
bool write_file(const std::wstring& path, std::string_view bytes);

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace brim::test
