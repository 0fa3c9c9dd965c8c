// Shared pieces of the tests that run the dock beside a stand-in system library.
#include "standin.hpp"

#include <windows.h>

#include <sstream>

namespace brim::test {
namespace {

constexpr wchar_t overrides_key[] = L"Software\\Wine\\AppDefaults\\brimlight.exe\\DllOverrides";

}  // namespace

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line feed at the very end adds no empty last line, and empty text gives no lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string log_field(const std::string& line, const std::string& key) {
    // The leading space stops "id" from matching inside " pid=4"; a field at the very start of the
    // line is therefore not found.
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 2;
    // In "open h=12" key "h" gives at 4, start 7 and "12"; with no space after it, the huge count
    // runs to the end.
    return line.substr(start, line.find(' ', start) - start);
}

NativeBthprops::NativeBthprops() {
    const std::wstring order = L"native,builtin";
    // REG_SZ data is sized in bytes with its terminating null: (14 + 1) * 2 = 30.
    RegSetKeyValueW(HKEY_CURRENT_USER, overrides_key, L"bthprops.cpl", REG_SZ, order.c_str(),
                    static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t)));
}

NativeBthprops::~NativeBthprops() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, overrides_key, L"bthprops.cpl");
}

}  // namespace brim::test
