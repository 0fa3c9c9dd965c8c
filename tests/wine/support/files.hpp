// Files and folders for the Wine tests: where the built programs are, fresh folders of their own,
// and whole files read (`read_file`, from tests/common/, which the stand-in libraries share) and
// written.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../common/read_file.hpp"
#include "win/win32.hpp"

namespace brim::test {

// Full path of a program built next to the test program.
std::wstring program_path(const wchar_t* exe_name);

// A new, empty folder under the temporary folder, unique to this call.
std::wstring fresh_folder(std::wstring_view name);

bool write_file(const std::wstring& path, std::string_view bytes);

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace brim::test
