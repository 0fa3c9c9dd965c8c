// A stand-in screen reader for the Wine tests: asks the window whose handle is its argument for
// its accessible object, as a screen reader in another process does, and prints each child on
// one UTF-8 line: role, state, name, value, description and the rectangle on the screen, split
// by tabs. Exit code 0 when the object was read, 1 when the window gave none.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Spelled out: MinGW's import library gives the address of a jump for IID_IAccessible.
constexpr IID accessible_iid = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string utf8(const wchar_t* text) {
    if (!text) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

template <typename Get>
std::string text(Get get) {
    BSTR b = nullptr;
    if (FAILED(get(&b)) || !b) return {};
    std::string s = utf8(b);
    SysFreeString(b);
    return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    HWND hwnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[1], nullptr, 0)));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* acc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), accessible_iid,
                                          reinterpret_cast<void**>(&acc))) ||
        !acc)
        return 1;
    LONG count = 0;
    acc->get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) {
        VARIANT child;
        VariantInit(&child);
        child.vt = VT_I4;
        child.lVal = id;
        VARIANT role, state;
        VariantInit(&role);
        VariantInit(&state);
        acc->get_accRole(child, &role);
        acc->get_accState(child, &state);
        LONG left = 0, top = 0, width = 0, height = 0;
        acc->accLocation(&left, &top, &width, &height, child);
        const std::string line = std::to_string(role.lVal) + "\t" + std::to_string(state.lVal) +
                                 "\t" + text([&](BSTR* b) { return acc->get_accName(child, b); }) +
                                 "\t" + text([&](BSTR* b) { return acc->get_accValue(child, b); }) +
                                 "\t" +
                                 text([&](BSTR* b) { return acc->get_accDescription(child, b); }) +
                                 "\t" + std::to_string(left) + "," + std::to_string(top) + "," +
                                 std::to_string(width) + "," + std::to_string(height) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    acc->Release();
    CoUninitialize();
    return 0;
}
