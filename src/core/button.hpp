// The dock's three round buttons, in their order on the panel. The same numbers name the button a
// press hits, the button a running job marks busy and the button a finished job flashes.
#pragma once

#include <cstdint>

namespace brim {

enum class DockButton : std::uint8_t { menu = 0, bluetooth = 1, wifi = 2 };

inline constexpr DockButton dock_buttons[] = {DockButton::menu, DockButton::bluetooth,
                                              DockButton::wifi};

// The button's place in the panel's order: 0, 1 or 2.
constexpr std::int32_t button_order(DockButton button) {
    return static_cast<std::int32_t>(button);
}

}  // namespace brim
