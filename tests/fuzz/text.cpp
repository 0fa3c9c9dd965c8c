// Text from Windows and from files: any bytes convert without fault; valid UTF-8 survives the
// trip through UTF-16, and what comes back from UTF-16 is always valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string units = brim::to_utf16(bytes);
    const std::string back = brim::to_utf8(units);
    if (!brim::is_valid_utf8(back)) std::abort();
    if (brim::is_valid_utf8(bytes) && back != bytes) std::abort();
    // The same bytes read as UTF-16 units, unpaired surrogates and all.
    const std::u16string_view raw(reinterpret_cast<const char16_t*>(data), size / 2);
    if (!brim::is_valid_utf8(brim::to_utf8(raw))) std::abort();
    const std::string_view trimmed = brim::trim(bytes);
    if (trimmed.size() > bytes.size()) std::abort();
    return 0;
}
