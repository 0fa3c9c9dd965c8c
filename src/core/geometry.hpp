// Rectangles in pixels, as the dock's placement and layout use them.
#pragma once

#include <cstdint>

namespace brim {

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace brim
