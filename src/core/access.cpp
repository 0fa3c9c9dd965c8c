// The accessible elements of the dock, their spoken names and values, their changes, the keys and
// the focus: plain functions over the panel's layout, its gauges and their catalogue rows, so that
// the window's glue only turns them into the system's objects and events.
#include "core/access.hpp"

#include <algorithm>
#include <cmath>

#include "core/catalogue.hpp"

namespace brim {

namespace {

// Indexed by button_order in button_element, so the order here has to match the numbers that
// function gives; a number past the last entry would read outside the array.
constexpr std::string_view button_names[] = {"Menu", "Bluetooth", "Wi-Fi"};

// The match is on the whole key, so a longer key that merely begins with "gpu" still counts.
bool counts_while_closed(std::string_view key) {
    return key != "gpu" && key != "gpu_temp";
}

// Joins the level word and the card's texts with "; ", leaving out whatever is empty. With level
// warning, span "last 10 min", no low and high "71", the result is "warning; last 10 min; 71". A
// card that belongs to another gauge adds nothing.
std::string gauge_description(const Gauge& g, const std::optional<CardText>& card) {
    std::string d(level_word(g.level));
    if (card && card->key == g.key) {
        // The card's own words: "last 10 min", its low and its high.
        for (const std::string_view part : {card->span, card->low, card->high}) {
            if (part.empty()) continue;
            if (!d.empty()) d += "; ";
            d += part;
        }
    }
    return d;
}

// The index is the gauge's place in the panel and alone picks its cell, so it has to count the
// same list, in the same order, that the panel lays out.
Element gauge_element(const AccessInput& in, const Gauge& g, std::int32_t index) {
    const Grid grid{in.placement.rows, in.placement.cols, in.row_pitch};
    const PointF c = cell_centre(in.flow, in.scale, grid, in.placement.panel, index);
    Element e;
    e.kind = ElementKind::gauge;
    // Either a bar or a level other than neutral makes a gauge a meter; only one with neither is
    // plain text.
    e.role = g.has_bar || g.level != level_neutral ? ElementRole::meter : ElementRole::text;
    e.key = g.key;
    e.name = spoken_name(g.key, g.label);
    e.value = spoken_value(g);
    e.description = gauge_description(g, in.card);
    e.centre = c;
    // The cell the gauge draws in: its ring, value and label, a row pitch high.
    const float half = 38.0f * in.scale;
    // The centre is the ring's, not the cell's, so the cell reaches further down than up. At scale
    // 1.5 with a row pitch of 64 and the centre at (100, 100), the rectangle runs from 43 to 157
    // across and from 67 to 163 down.
    const float top = c.y - 22.0f * in.scale;
    // Left and top round down, right and bottom round up, so a partly covered pixel still belongs
    // to the element.
    e.rect = {static_cast<std::int32_t>(std::floor(c.x - half)),
              static_cast<std::int32_t>(std::floor(top)),
              static_cast<std::int32_t>(std::ceil(c.x + half)),
              static_cast<std::int32_t>(std::ceil(top + in.row_pitch * in.scale))};
    return e;
}

Element button_element(const AccessInput& in, DockButton b) {
    const PointF c = button_centre(in.flow, in.scale, in.placement.panel, b);
    Element e;
    e.kind = ElementKind::button;
    e.role = ElementRole::button;
    e.button = b;
    e.name = button_names[button_order(b)];
    if (b == DockButton::bluetooth) {
        e.connected = in.bluetooth_connected;
        e.busy = in.bluetooth_busy;
    } else if (b == DockButton::wifi) {
        e.connected = in.wifi_connected;
        e.busy = in.wifi_busy;
    }
    if (b != DockButton::menu) e.description = e.connected ? "connected" : "not connected";
    // The menu button is never busy here, so there is always a connection text in front of the
    // comma.
    if (e.busy) e.description += ", busy";
    e.centre = c;
    const float r = 17.0f * in.scale;
    e.rect = {static_cast<std::int32_t>(std::floor(c.x - r)),
              static_cast<std::int32_t>(std::floor(c.y - r)),
              static_cast<std::int32_t>(std::ceil(c.x + r)),
              static_cast<std::int32_t>(std::ceil(c.y + r))};
    return e;
}

// The order the eye meets the buttons in: top to bottom in a column (whose strips are rows of
// buttons, left to right); along the flow in a row.
bool read_before(Flow flow, const Element& a, const Element& b) {
    // Equal positions compare as false both ways, as a sort needs. In a column the heights are
    // compared exactly: buttons of one strip must have the very same y, or the tiny difference
    // decides before left to right does.
    switch (flow) {
        case Flow::column:
            if (a.centre.y != b.centre.y) return a.centre.y < b.centre.y;
            return a.centre.x < b.centre.x;
        case Flow::row_ltr:
            return a.centre.x < b.centre.x;
        case Flow::row_rtl:
            return a.centre.x > b.centre.x;
    }
    return false;
}

bool focusable(const Element& e) {
    return e.kind != ElementKind::handle;
}

}  // namespace

// The first source that applies wins: the bare label for a key the catalogue lacks, then the row's
// own function, then its fixed spoken text, and last the general gauge name, the only one that can
// get the hardware's name appended.
std::string spoken_name(std::string_view key, std::string_view label) {
    const GaugeRow* row = find_gauge_row(key);
    if (!row) return std::string(label);
    const std::uint32_t number = gauge_key_number(*row, key);
    if (row->spoken_of) return row->spoken_of(number, label);
    if (!row->spoken.empty()) return std::string(row->spoken);
    std::string name = gauge_name(*row, number, label);
    // "CPU" and "GPU" are the labels of hardware without a known name: nothing to add.
    if (row->label_names_hardware && !label.empty() && label != "CPU" && label != "GPU") {
        name += ", ";
        name += label;
    }
    return name;
}

// The two placeholder texts are tested first, so neither gets a unit or the detail text. A key
// without a catalogue row is spelt as plain text.
std::string spoken_value(const Gauge& gauge) {
    const std::string_view v = gauge.value_text;
    if (v == absent_text) return "no reading";
    if (v == waiting_text) return "waiting";
    const GaugeRow* row = find_gauge_row(gauge.key);
    std::string said = spelt_value(row ? row->unit : GaugeUnit::text, v);
    if (gauge.detail_text) {
        said += ", ";
        said += *gauge.detail_text;
    }
    return said;
}

std::string_view level_word(std::uint8_t level) {
    switch (level) {
        case level_normal:
            return "normal";
        case level_warning:
            return "warning";
        case level_critical:
            return "critical";
        default:
            return {};
    }
}

// Only gauges exactly at the worst level are named: with one critical and two at warning, the
// critical one stands alone. The first test relies on the level constants rising with severity.
std::string handle_description(std::span<const Gauge> counted, std::uint8_t worst_level,
                               bool panel_open) {
    if (worst_level < level_warning) return "all normal";
    std::string d;
    for (const Gauge& g : counted) {
        if (g.level != worst_level || (!panel_open && !counts_while_closed(g.key))) continue;
        if (!d.empty()) d += ", ";
        d += spoken_name(g.key, g.label);
        d += ' ';
        d += level_word(g.level);
    }
    // The worst level came from a gauge the list does not hold: its word alone still tells it.
    if (d.empty()) d = level_word(worst_level);
    return d;
}

// Refills the caller's vector, which lets its storage be reused from frame to frame. The old
// elements are destroyed first, so the input must not view strings held in them.
void access_tree(const AccessInput& in, std::vector<Element>& out) {
    out.clear();
    Element handle;
    handle.kind = ElementKind::handle;
    handle.role = ElementRole::button;
    handle.name = handle_name;
    handle.description = handle_description(in.counted, in.worst_level, in.panel_open);
    handle.rect = in.placement.handle;
    handle.centre = {
        static_cast<float>(in.placement.handle.left + in.placement.handle.right) * 0.5f,
        static_cast<float>(in.placement.handle.top + in.placement.handle.bottom) * 0.5f};
    out.push_back(std::move(handle));
    // Cells and button centres are computed from the panel's rectangle, so without a valid one the
    // handle is the whole tree.
    if (!in.panel_open || !in.placement.panel_valid) return;
    for (std::size_t i = 0; i < in.gauges.size(); ++i)
        out.push_back(gauge_element(in, in.gauges[i], static_cast<std::int32_t>(i)));
    const std::size_t first_button = out.size();
    for (const DockButton b : dock_buttons)
        out.push_back(button_element(in, b));
    // Only the tail is sorted; the handle and the gauges keep their places, and buttons at equal
    // positions keep the order of dock_buttons.
    std::stable_sort(
        out.begin() + static_cast<std::ptrdiff_t>(first_button), out.end(),
        [&](const Element& a, const Element& b) { return read_before(in.flow, a, b); });
}

std::vector<Element> access_tree(const AccessInput& input) {
    std::vector<Element> out;
    access_tree(input, out);
    return out;
}

// Position is not compared, so an element that only moved or was resized reports no change.
TreeChanges tree_changes(std::span<const Element> before, std::span<const Element> after) {
    TreeChanges changes;
    // This form of std::equal also compares the lengths, which is what makes the shared index in
    // the loop below valid for both trees.
    const bool same_set =
        std::equal(before.begin(), before.end(), after.begin(), after.end(),
                   [](const Element& a, const Element& b) {
                       return a.kind == b.kind && a.button == b.button && a.key == b.key;
                   });
    if (!same_set) {
        changes.reordered = true;
        return changes;
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Element& a = before[i];
        const Element& b = after[i];
        // One event can set several flags: when Wi-Fi goes from busy to connected, "not connected,
        // busy" becomes "connected", so both description and state are set.
        ElementChange c{i, a.name != b.name, a.value != b.value, a.description != b.description,
                        a.busy != b.busy || a.connected != b.connected};
        if (c.name || c.value || c.description || c.state) changes.elements.push_back(c);
    }
    return changes;
}

KeyAction key_action(std::uint32_t k, bool shift, bool panel_open) {
    if (!panel_open) return KeyAction::none;
    switch (k) {
        case key::tab:
            return shift ? KeyAction::previous : KeyAction::next;
        case key::right:
        case key::down:
            return KeyAction::next;
        case key::left:
        case key::up:
            return KeyAction::previous;
        case key::enter:
        case key::space:
            return KeyAction::press;
        case key::apps:
            return KeyAction::context_menu;
        case key::f10:
            return shift ? KeyAction::context_menu : KeyAction::none;
        case key::escape:
            return KeyAction::close;
        default:
            return KeyAction::none;
    }
}

std::optional<std::size_t> move_focus(std::span<const Element> elements,
                                      std::optional<std::size_t> focus, bool forward) {
    const std::size_t n = elements.size();
    if (n == 0) return std::nullopt;
    // Without a focus, or with one past the end of a tree that shrank, the start lies one step
    // before the wanted end: forward from n - 1 wraps to 0, back from 0 wraps to n - 1.
    std::size_t at = focus && *focus < n ? *focus : (forward ? n - 1 : 0);
    // Taking n steps comes back round to the start, so a sole focusable element keeps the focus,
    // and a tree holding just the handle gives none. Adding n before subtracting 1 keeps the
    // unsigned index from wrapping below zero.
    for (std::size_t step = 0; step < n; ++step) {
        at = forward ? (at + 1) % n : (at + n - 1) % n;
        if (focusable(elements[at])) return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> first_focus(std::span<const Element> elements) {
    return move_focus(elements, std::nullopt, true);
}

RingStep focus_ring(const Element& e, float scale) {
    // The floor matters below scale 1: at 0.75 the width would be 1.125 and stays 1.5, while the
    // radius shrinks with the scale.
    const float width = std::max(1.5f * scale, 1.5f);
    const float radius = e.kind == ElementKind::button ? 13.0f * scale : 22.5f * scale;
    return {e.centre.x, e.centre.y, radius, width, focus_colour};
}

}  // namespace brim
