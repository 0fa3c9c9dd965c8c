// Where a quick menu opens.
#include "core/quick_menu.hpp"

#include "core/layout.hpp"
#include "core/number.hpp"

namespace brim {

// The button's centre is relative to the window, so the window's origin is added after truncation:
// left 100 and c.x 20.7 give 120.
MenuAnchor quick_menu_anchor(const Rect& window, const Rect& handle, bool panel_valid,
                             const Rect& panel, Flow flow, float scale, DockButton button) {
    if (panel_valid) {
        const PointF c = button_centre(flow, scale, panel, button);
        return {window.left + trunc_i32(c.x), window.top + trunc_i32(c.y)};
    }
    // Half of right and bottom is the centre for a handle starting at the window's origin.
    return {window.left + handle.right / 2, window.top + handle.bottom / 2};
}

}  // namespace brim
