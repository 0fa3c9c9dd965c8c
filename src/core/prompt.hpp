// The password prompt's geometry and controls: its size from the owner's DPI, its place above the
// pointer kept inside the pointer's work area, and the five controls with their 96-DPI boxes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.hpp"

namespace brim {

inline constexpr char prompt_class_name[] = "QuorrelDockPrompt";
inline constexpr char prompt_title[] = "Join Wi-Fi network";
inline constexpr std::int32_t prompt_width_dip = 340;
inline constexpr std::int32_t prompt_height_dip = 150;
inline constexpr std::int32_t prompt_pointer_gap_dip = 20;
inline constexpr char16_t password_mask = u'\u25CF';
// UTF-16 units: room for a passphrase of 63 characters or a raw key of 64 hexadecimal digits.
inline constexpr std::uint32_t passphrase_box_limit = 64;
inline constexpr std::size_t passphrase_read_units = 128;

// The owner's DPI as the prompt uses it: anything below 97 (0 for a failed query) is 96.
std::uint32_t prompt_dpi(std::uint32_t window_dpi);

// A 96-DPI length at the DPI, truncated.
std::int32_t prompt_scaled(std::uint32_t dpi, std::int32_t dip);

// The label: "Password for “name”".
std::string prompt_label(std::string_view network_name);

// The window's rectangle: centred on the pointer horizontally, its bottom 20 DIP above it, then
// moved as little as needed to lie wholly inside the work area (a window larger than the work area
// keeps its left and top edges on the work area's). Without a work area, only coordinates below 0
// are raised to 0.
Rect prompt_window_rect(std::uint32_t dpi, std::int32_t pointer_x, std::int32_t pointer_y,
                        std::optional<Rect> work);

namespace prompt_id {
inline constexpr std::int32_t label = -1;
inline constexpr std::int32_t connect = 1;  // the dialog manager's OK: Enter
inline constexpr std::int32_t cancel = 2;   // the dialog manager's Cancel: Escape
inline constexpr std::int32_t passphrase = 10;
inline constexpr std::int32_t show = 11;
}  // namespace prompt_id

// One child control; `style` holds the bits besides child and visible.
struct PromptControl {
    std::string_view class_name;
    std::string_view text;  // empty for the label, whose text is prompt_label
    std::uint32_t style;
    std::int32_t x, y, width, height;  // 96-DPI client coordinates
    std::int32_t id;
};

inline constexpr std::uint32_t prompt_label_style = 0x80;     // no prefix: "&" shows as itself
inline constexpr std::uint32_t prompt_edit_style = 0x8100A0;  // border, tab stop, scroll, password
inline constexpr std::uint32_t prompt_check_style = 0x10003;  // tab stop, auto check box
inline constexpr std::uint32_t prompt_default_style = 0x10001;  // tab stop, default push button
inline constexpr std::uint32_t prompt_button_style = 0x10000;   // tab stop, push button

inline constexpr std::array<PromptControl, 5> prompt_controls{{
    {"STATIC", "", prompt_label_style, 12, 12, 310, 18, prompt_id::label},
    {"EDIT", "", prompt_edit_style, 12, 34, 310, 24, prompt_id::passphrase},
    {"BUTTON", "Show password", prompt_check_style, 12, 66, 140, 20, prompt_id::show},
    {"BUTTON", "Connect", prompt_default_style, 152, 80, 82, 28, prompt_id::connect},
    {"BUTTON", "Cancel", prompt_button_style, 240, 80, 82, 28, prompt_id::cancel},
}};

// A control's box at the DPI.
Rect prompt_control_rect(std::uint32_t dpi, const PromptControl& control);

}  // namespace brim
