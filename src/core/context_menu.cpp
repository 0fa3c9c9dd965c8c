// The context menu's items and the texts of its "Gauges" submenu.
#include "core/context_menu.hpp"

namespace brim {

std::string gauge_menu_text(std::string_view key, std::string_view label) {
    if (key == "cpu") return "CPU (" + std::string(label) + ")";
    if (key == "gpu") return "GPU (" + std::string(label) + ")";
    // The underscore is part of the test, so "disk_C" gets the "Disk " prefix while a key without
    // it, such as "disk0", keeps its bare label.
    if (key.size() >= 5 && key.substr(0, 5) == "disk_") return "Disk " + std::string(label);
    return std::string(label);
}

// Hidden gauges get an entry too, only unchecked, so that the menu can still offer them. The
// entries keep the order of `gauges`, which `context_menu` relies on for its ids.
std::vector<GaugeEntry> gauge_entries(std::span<const KeyLabel> gauges, const Settings& settings) {
    std::vector<GaugeEntry> entries;
    entries.reserve(gauges.size());
    for (const KeyLabel& g : gauges)
        entries.push_back(
            {g.key, gauge_menu_text(g.key, g.label), !hidden_contains(settings, g.key)});
    return entries;
}

std::vector<MenuItem> context_menu(std::span<const GaugeEntry> gauges, const Settings& settings,
                                   bool autostart_enabled) {
    using Kind = MenuItem::Kind;
    const MenuItem separator{Kind::separator, {}, 0, false, false, {}};
    auto item = [](std::string text, std::uint32_t id, bool checked = false) {
        return MenuItem{Kind::text, std::move(text), id, checked, false, {}};
    };

    MenuItem gauge_menu{Kind::popup, "Gauges", 0, false, false, {}};
    // The id carries the gauge's position: the third entry (i = 2) gets 102. Whoever handles the
    // command must subtract `first_gauge` and index a list in this same order. Starting at 100
    // keeps these ids clear of the fixed commands, which end at 12.
    for (std::size_t i = 0; i < gauges.size(); ++i)
        gauge_menu.children.push_back(item(gauges[i].text,
                                           command::first_gauge + static_cast<std::uint32_t>(i),
                                           gauges[i].visible));

    MenuItem layout{Kind::popup, "Layout", 0, false, false, {}};
    // Each item tests the one `flow` value against a different constant, so no two are checked
    // together.
    layout.children = {
        item("Column", command::flow_column, settings.flow == Flow::column),
        item("Row, left to right", command::flow_ltr, settings.flow == Flow::row_ltr),
        item("Row, right to left", command::flow_rtl, settings.flow == Flow::row_rtl)};

    MenuItem fullscreen =
        item("Hide over full-screen programs", command::hide_fullscreen, settings.hide_fullscreen);
    // The header shares id 0 with the separators and popups, so 0 never stands for a command to
    // run.
    return {MenuItem{Kind::text, "Quorrel Studio", command::header, false, true, {}},
            separator,
            std::move(gauge_menu),
            std::move(layout),
            separator,
            item("Wi-Fi networks\u2026", command::wifi),
            item("Bluetooth devices\u2026", command::bluetooth),
            separator,
            item("Keep panel open (pin)", command::pin, settings.pinned),
            item("Always on top", command::topmost, settings.topmost),
            item("Start with Windows", command::autostart, autostart_enabled),
            item("Notify when critical", command::notify, settings.notify),
            std::move(fullscreen),
            separator,
            item("Exit", command::exit)};
}

// The quotes keep a path with spaces whole: `split_command_line` would otherwise end the program
// at the first blank.
std::string autostart_command(std::string_view program_path) {
    return "\"" + std::string(program_path) + "\"";
}

}  // namespace brim
