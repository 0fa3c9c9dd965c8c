// Small pieces every Win32 file of ours needs: owned handles that close on every path, and the
// UTF-8 <-> UTF-16 conversion at the Windows boundary. Header-only, shared by both programs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.hpp"

namespace brim {

// One owned handle of a kind; Close runs once, on every path.
template <typename H, void (*Close)(H)>
class Owned {
public:
    Owned() = default;
    explicit Owned(H h) : h_(h) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : h_(std::exchange(other.h_, H{})) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.h_, H{}));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    H get() const { return h_; }
    explicit operator bool() const { return h_ != H{}; }
    H release() { return std::exchange(h_, H{}); }
    void reset(H h = H{}) {
        if (h_ != H{}) Close(h_);
        h_ = h;
    }

private:
    H h_{};
};

inline void close_handle(HANDLE h) {
    ::CloseHandle(h);
}
inline void close_key(HKEY k) {
    ::RegCloseKey(k);
}

using UniqueHandle = Owned<HANDLE, close_handle>;
using UniqueKey = Owned<HKEY, close_key>;

// CreateFileW and friends report failure as INVALID_HANDLE_VALUE; keep "no handle" as null.
inline UniqueHandle owned_file(HANDLE h) {
    return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// The full path of the running program; nothing when the system cannot give it.
inline std::optional<std::wstring> program_file_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::nullopt;
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return std::nullopt;
        path.resize(path.size() * 2);
    }
}

inline std::wstring wide(std::string_view utf8) {
    const std::u16string u16 = to_utf16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

inline std::string narrow(std::wstring_view utf16) {
    return to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

inline std::u16string_view as_u16(std::wstring_view s) {
    return {reinterpret_cast<const char16_t*>(s.data()), s.size()};
}

}  // namespace brim
