// Small pieces every Win32 file of ours needs: owned handles that close on every path, and the
// UTF-8 <-> UTF-16 conversion at the Windows boundary. Header-only, shared by both programs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/owned.hpp"
#include "core/text.hpp"

namespace brim {

// The system's close call for each kind of handle we own, defined once for both programs.
inline void close_handle(HANDLE h) {
    ::CloseHandle(h);
}
inline void close_key(HKEY k) {
    ::RegCloseKey(k);
}
inline void close_service(SC_HANDLE h) {
    ::CloseServiceHandle(h);
}
inline void free_module(HMODULE m) {
    ::FreeLibrary(m);
}
template <typename Object>
void delete_object(Object o) {
    ::DeleteObject(o);
}
inline void delete_dc(HDC dc) {
    ::DeleteDC(dc);
}
inline void destroy_icon(HICON icon) {
    ::DestroyIcon(icon);
}
inline void destroy_menu(HMENU menu) {
    ::DestroyMenu(menu);
}
inline void free_local(HLOCAL memory) {
    ::LocalFree(memory);
}

using UniqueHandle = Owned<HANDLE, close_handle>;
using UniqueKey = Owned<HKEY, close_key>;
using UniqueService = Owned<SC_HANDLE, close_service>;
using UniqueModule = Owned<HMODULE, free_module>;
using UniqueFont = Owned<HFONT, delete_object<HFONT>>;
using UniqueBitmap = Owned<HBITMAP, delete_object<HBITMAP>>;
using UniqueBrush = Owned<HBRUSH, delete_object<HBRUSH>>;
using UniqueDc = Owned<HDC, delete_dc>;  // a memory device context of our own
using UniqueIcon = Owned<HICON, destroy_icon>;
using UniqueMenu = Owned<HMENU, destroy_menu>;  // a menu not handed to a parent menu
using UniqueLocal = Owned<HLOCAL, free_local>;  // memory the system allocated for us

// A window's device context (the screen's for no window), released at the end of its scope.
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND hwnd_;
    HDC dc_;
};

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
