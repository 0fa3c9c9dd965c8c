// The high-contrast switch and colours as the system reports them (SPI_GETHIGHCONTRAST, through
// the replaceable calls, as Wine keeps no such switch; and the system colours), turned from the
// system's red-in-the-low-byte values into 0xRRGGBB.
#include "dock/contrast.hpp"

#include <windows.h>

#include <cstdint>

#include "dock/syscalls.hpp"

namespace brim {

namespace {

std::uint32_t system_rgb(int index) {
    const COLORREF c = GetSysColor(index);
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace

std::optional<SystemColours> high_contrast_colours() {
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof hc;
    if (!syscalls().system_parameters_info(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) ||
        !(hc.dwFlags & HCF_HIGHCONTRASTON))
        return std::nullopt;
    return SystemColours{system_rgb(COLOR_WINDOW),    system_rgb(COLOR_WINDOWTEXT),
                         system_rgb(COLOR_HIGHLIGHT), system_rgb(COLOR_HIGHLIGHTTEXT),
                         system_rgb(COLOR_HOTLIGHT),  system_rgb(COLOR_GRAYTEXT)};
}

}  // namespace brim
