// What the stand-in libraries share: the environment, reading a scenario file afresh and appending
// to a call log. A scenario file is named in an environment variable and holds one "key=value" a
// line; it is read afresh at every call so that a test can change the answers while a program
// runs. A stand-in vendor library's scenario file is named in BRIM_GPU_SCENARIO: its values are
// numbers separated by spaces, and "log=PATH" names the call log, one line per call, appended with
// one write so that several threads or processes can share it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../common/read_file.hpp"

namespace standin {

inline std::wstring widen(std::string_view utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

inline std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// A variable of the process's environment; empty when it is not set.
inline std::wstring environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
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

// The text cut at every `by`, into at most at_most parts: the last part holds the rest, `by`s and
// all.
inline std::vector<std::string> split(const std::string& text, char by,
                                      std::size_t at_most = std::string::npos) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < at_most) {
        const std::size_t end = text.find(by, start);
        if (end == std::string::npos) break;
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The number at the start of a text, read in base as strtoul reads it (0: decimal, 0x hex or 0
// octal); 0 when it starts with none.
inline DWORD dword_of(const std::string& text, int base) {
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, base));
}

// One line of a scenario, cut at its first '='.
struct ScenarioLine {
    std::string key, value;
};

// The lines of the scenario file named in the environment variable, read afresh, in their order
// and without their line ends; a line without '=' is left out, and no file is no lines.
inline std::vector<ScenarioLine> scenario_lines(const wchar_t* variable) {
    std::vector<ScenarioLine> lines;
    const std::string text = brim::test::read_file(environment(variable)).value_or("");
    for (std::string line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) lines.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return lines;
}

// The value of the vendor library scenario's first line of the key.
inline std::optional<std::string> scenario_value(std::string_view key) {
    for (const ScenarioLine& line : scenario_lines(L"BRIM_GPU_SCENARIO"))
        if (line.key == key) return line.value;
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
