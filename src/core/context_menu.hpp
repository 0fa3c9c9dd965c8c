// The context menu as a model: its items in order with their command ids, checks and submenus
// (the "Gauges" submenu from the panel's gauges), and the autostart value that "Start with Windows"
// writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"

namespace brim {

// One item of the context menu, as the shell appends it.
struct MenuItem {
    enum class Kind { text, separator, popup };
    Kind kind = Kind::text;
    std::string text;
    std::uint32_t id = 0;
    bool checked = false;
    bool disabled = false;  // shown but not selectable (not greyed)
    std::vector<MenuItem> children;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// The context menu's command ids.
namespace command {
inline constexpr std::uint32_t header = 0;
inline constexpr std::uint32_t pin = 1;
inline constexpr std::uint32_t topmost = 2;
inline constexpr std::uint32_t autostart = 3;
inline constexpr std::uint32_t exit = 4;
inline constexpr std::uint32_t bluetooth = 5;
inline constexpr std::uint32_t wifi = 6;
inline constexpr std::uint32_t notify = 8;
inline constexpr std::uint32_t hide_fullscreen = 9;
inline constexpr std::uint32_t flow_column = 10;
inline constexpr std::uint32_t flow_ltr = 11;
inline constexpr std::uint32_t flow_rtl = 12;
inline constexpr std::uint32_t first_gauge = 100;
}  // namespace command

// A gauge entry of the menu's "Gauges" submenu.
struct GaugeEntry {
    std::string key;
    std::string text;
    bool visible = false;
    friend bool operator==(const GaugeEntry&, const GaugeEntry&) = default;
};

// The submenu text of a catalogue gauge: "CPU (label)", "GPU (label)", "Disk label" for the
// drive-letter gauges, else the label itself.
std::string gauge_menu_text(std::string_view key, std::string_view label);

struct KeyLabel {
    std::string key;
    std::string label;
};
std::vector<GaugeEntry> gauge_entries(std::span<const KeyLabel> gauges, const Settings& settings);

std::vector<MenuItem> context_menu(std::span<const GaugeEntry> gauges, const Settings& settings,
                                   bool autostart_enabled);

// The autostart value's data: the program's full path in double quotes, no arguments.
std::string autostart_command(std::string_view program_path);

}  // namespace brim
