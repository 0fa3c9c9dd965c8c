// What the stand-in libraries share: the environment, reading a scenario file afresh and appending
// to a call log. A stand-in vendor library's scenario file is named in BRIM_GPU_SCENARIO: lines
// "key=numbers separated by spaces", read afresh at every call so that a test can change the
// answers while a program runs, and "log=PATH", the call log, one line per call, appended with one
// write so that several threads or processes can share it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline std::wstring widen(std::string_view utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// A variable of the process's environment; empty when it is not set.
inline std::wstring environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// A whole file, read afresh; empty when it cannot be read.
inline std::string file_text(const std::wstring& path) {
    if (path.empty()) return {};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// One line appended to a call log with one write, so that several threads or processes can share
// it; nothing when no log is named.
inline void append_line(const std::wstring& path, const std::string& line) {
    if (path.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string whole = line + "\n";
    DWORD written = 0;
    WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    CloseHandle(file);
}

inline std::string scenario_text() {
    return file_text(environment(L"BRIM_GPU_SCENARIO"));
}

// The value of the first line "key=..." of the scenario, without its line end.
inline std::optional<std::string> scenario_value(std::string_view key) {
    const std::string text = scenario_text();
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

// The numbers of a scenario line; nothing when the key is missing.
inline std::optional<std::vector<long long>> scenario_numbers(std::string_view key) {
    const std::optional<std::string> value = scenario_value(key);
    if (!value) return std::nullopt;
    std::vector<long long> numbers;
    const char* p = value->c_str();
    char* end = nullptr;
    for (long long v = std::strtoll(p, &end, 10); end != p; v = std::strtoll(p, &end, 10)) {
        numbers.push_back(v);
        p = end;
    }
    return numbers;
}

// The n-th number of a line, or the fallback when the line or the number is missing.
inline long long number(const std::optional<std::vector<long long>>& numbers, std::size_t n,
                        long long fallback) {
    return numbers && n < numbers->size() ? (*numbers)[n] : fallback;
}

inline void log_call(const std::string& line) {
    if (const std::optional<std::string> path = scenario_value("log"))
        append_line(widen(*path), line);
}

}  // namespace standin
