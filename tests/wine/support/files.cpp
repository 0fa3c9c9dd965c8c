// Files and folders for the Wine tests.
#include "support/files.hpp"

#include <atomic>
#include <sstream>

namespace brim::test {

std::wstring program_path(const wchar_t* exe_name) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + exe_name;
}

std::wstring fresh_folder(std::wstring_view name) {
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp, n) + L"brimtests\\";
    CreateDirectoryW(root.c_str(), nullptr);
    // Wine soon gives a new process the id of an old one, whose folders are still there: only a
    // folder made here is new and empty.
    const std::wstring stem =
        root + std::wstring(name) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (;;) {
        std::wstring folder = stem + std::to_wstring(counter++);
        if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS)
            return folder;
    }
}

bool write_file(const std::wstring& path, std::string_view bytes) {
    UniqueHandle file =
        owned_file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace brim::test
