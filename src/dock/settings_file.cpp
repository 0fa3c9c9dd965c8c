// The settings file on disk: read it whole at start-up, and write it whole, atomically, on change.
// The text format itself lives in the portable core (settings.hpp).
#include "dock/settings_file.hpp"

#include <algorithm>

#include "win/win32.hpp"

namespace brim {

std::optional<std::wstring> settings_path() {
    const DWORD needed = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD got = GetEnvironmentVariableW(L"APPDATA", value.data(), needed);
    if (got == 0 || got >= needed) return std::nullopt;
    value.resize(got);
    if (!value.empty() && value.back() != L'\\' && value.back() != L'/') value += L'\\';
    return value + L"Brimlight\\dock.ini";
}

namespace {

WriteHook write_hook = nullptr;

// Whether the write goes on past this point: a test's hook may make it fail there.
bool goes_on(WritePoint point) {
    return !write_hook || write_hook(point) == WriteVerdict::go_on;
}

std::optional<std::string> read_whole_file(const std::wstring& path) {
    UniqueHandle file = owned_file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, got);
    }
    return text;
}

std::wstring parent_folder(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            // An interrupted write is tried again; any other error ends the save.
            if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
            return false;
        }
        if (written == 0) return false;
        bytes.remove_prefix(written);
        if (!bytes.empty() && !goes_on(WritePoint::part_written)) return false;
    }
    return true;
}

// The new text in a temporary file, flushed to the disk and closed; false at the first failure.
bool write_temp(const std::wstring& temp, std::string_view bytes) {
    if (!goes_on(WritePoint::before_create)) return false;
    UniqueHandle file = owned_file(CreateFileW(
        temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !goes_on(WritePoint::created)) return false;
    if (!write_all(file.get(), bytes) || !goes_on(WritePoint::written)) return false;
    if (!FlushFileBuffers(file.get()) || !goes_on(WritePoint::flushed)) return false;
    if (!CloseHandle(file.release())) return false;
    return goes_on(WritePoint::closed);
}

// The temporary file moved over path in one step, written through to the disk.
bool replace_with(const std::wstring& temp, const std::wstring& path) {
    if (!goes_on(WritePoint::replacing)) return false;
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    if (write_hook) write_hook(WritePoint::replaced);  // done: nothing is left to fail
    return true;
}

}  // namespace

void set_write_hook(WriteHook hook) {
    write_hook = hook;
}

bool create_folders(const std::wstring& folder) {
    if (folder.empty()) return false;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring parent = parent_folder(folder);
    // Stop at a drive root or a share name, which cannot be created.
    if (!parent.empty() && parent != folder && parent.back() != L':') create_folders(parent);
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool write_file_replacing(const std::wstring& path, std::string_view bytes) {
    const std::wstring temp = path + L".new";
    const bool ok = write_temp(temp, bytes) && replace_with(temp, path);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

Settings load_settings() {
    const auto path = settings_path();
    if (!path) return Settings{};
    const auto text = read_whole_file(*path);
    if (!text) return Settings{};
    return parse_settings(*text);
}

void save_settings(const Settings& settings) {
    const auto path = settings_path();
    if (!path) return;
    create_folders(parent_folder(*path));
    write_file_replacing(*path, render_settings(settings));
}

}  // namespace brim
