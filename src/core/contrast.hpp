// High contrast: the colours the system's high-contrast theme gives each part of the dock, and the
// marks that tell a warning or critical level by shape as well as by colour. Applied to a scene
// after it is built, so that the default frames never pass through it.
#pragma once

#include <cstdint>

#include "core/scene.hpp"

namespace brim {

// The system's colours of a high-contrast theme that the dock uses (0xRRGGBB).
struct SystemColours {
    std::uint32_t window = 0;          // backgrounds
    std::uint32_t window_text = 0;     // texts, borders, signs
    std::uint32_t highlight = 0;       // what is on or selected: normal level, connected, focus
    std::uint32_t highlight_text = 0;  // text on the highlight
    std::uint32_t hotlight = 0;        // what asks for attention: warning and critical
    std::uint32_t gray_text = 0;       // quiet lines: ring tracks, no level yet
    friend bool operator==(const SystemColours&, const SystemColours&) = default;
};

// The theme that Windows calls "High Contrast Black" (Aquatic on Windows 11 is close to it).
inline constexpr SystemColours high_contrast_black{0x000000, 0xFFFFFF, 0x1AEBFF,
                                                   0x000000, 0xFFFF00, 0x3FF23F};

// The colour a colour of the dock's default scenes takes in the theme; a colour the dock does not
// use is kept.
std::uint32_t high_contrast_colour(std::uint32_t colour, const SystemColours& system);

// Every step of the scene in the theme's colours.
void recolour(Scene& scene, const SystemColours& system);

// The dock's frame in the theme: recoloured, and a mark beside each gauge's ring at warning (one
// exclamation mark) or critical (two), in the colour of attention. `input` is what the scene was
// built from.
void apply_high_contrast(Scene& scene, const SceneInput& input, const SystemColours& system);

// An owner-drawn menu item in the theme: the highlight behind a selected item, else the window's.
struct MenuColours {
    std::uint32_t background = 0;
    std::uint32_t text = 0;
};
MenuColours high_contrast_menu_colours(bool selected, const SystemColours& system);

}  // namespace brim
