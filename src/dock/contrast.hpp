// Whether Windows' high-contrast mode is on, and the theme's colours the dock then draws in.
#pragma once

#include <optional>

#include "core/contrast.hpp"

namespace brim {

// The theme's colours while high contrast is on; nothing while it is off or cannot be read.
std::optional<SystemColours> high_contrast_colours();

}  // namespace brim
