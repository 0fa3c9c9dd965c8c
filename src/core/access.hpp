// The dock as a screen reader and a keyboard see it: the elements of the window in reading order
// (the handle, the shown gauges, the three buttons) with their names, values, descriptions, states
// and rectangles; which of them changed between two frames; what a key does; where the focus goes
// next; and the focus ring drawn around the focused element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/button.hpp"
#include "core/gauges.hpp"
#include "core/geometry.hpp"
#include "core/layout.hpp"
#include "core/scene.hpp"
#include "core/settings.hpp"

namespace brim {

enum class ElementKind : std::uint8_t { handle, gauge, button };
// What a screen reader calls the element: a button it can press, a gauge with a ring it fills, a
// gauge that only shows a text.
enum class ElementRole : std::uint8_t { button, meter, text };

struct Element {
    ElementKind kind = ElementKind::handle;
    ElementRole role = ElementRole::button;
    DockButton button = DockButton::menu;  // for kind button
    std::string key;                       // for kind gauge
    std::string name;
    std::string value;
    std::string description;
    bool busy = false;       // a quick button whose job runs
    bool connected = false;  // the Wi-Fi or Bluetooth button while connected
    Rect rect;               // window pixels
    PointF centre;           // of the ring the focus ring goes around
    friend bool operator==(const Element&, const Element&) = default;
};

// The history card of one gauge as it shows now: its key and its texts.
struct CardText {
    std::string_view key;
    std::string_view low;
    std::string_view high;
    std::string_view span;
};

struct AccessInput {
    float scale = 1.0f;
    Flow flow = Flow::column;
    bool panel_open = false;
    Placement placement;
    float row_pitch = 64.0f;
    std::span<const Gauge> gauges;  // the shown gauges, in the panel's order
    // Every gauge the handle's colour counts, for its description: the shown ones while the panel
    // is open; the closed handle still counts the hidden panel's gauges.
    std::span<const Gauge> counted;
    std::uint8_t worst_level = 0;
    bool bluetooth_connected = false;
    bool wifi_connected = false;
    bool bluetooth_busy = false;
    bool wifi_busy = false;
    std::optional<CardText> card;  // while a card shows
};

// The handle's name.
inline constexpr std::string_view handle_name = "Brimlight";

// What a screen reader calls a gauge, by its key and the label the panel shows: its catalogue
// row's whole name ("CPU temperature" where the panel shows "CPU °C"), with the hardware's own
// name after it where the label holds one ("CPU load, Ryzen 7 5800X").
std::string spoken_name(std::string_view key, std::string_view label);

// The value as the panel shows it, with the unit written out: "52 °C", "244 KB/s",
// "27%, 4.3/23.5 GB"; "no reading" for the absent value and "waiting" for the one still to come.
std::string spoken_value(const Gauge& gauge);

// "normal", "warning", "critical"; empty for no level yet and for a gauge without colour.
std::string_view level_word(std::uint8_t level);

// The handle's description: "all normal" below warning, else the gauges at the worst level with
// it, "CPU temperature critical", "Memory warning, Drive C: space used warning". The closed
// handle's colour leaves the GPU out (its readers stop with the panel), and so does this.
std::string handle_description(std::span<const Gauge> counted, std::uint8_t worst_level,
                               bool panel_open);

// The elements in reading order: the handle first; while the panel is open its gauges in the
// panel's order, then the buttons as the eye meets them (top to bottom, then along the flow).
std::vector<Element> access_tree(const AccessInput& input);
void access_tree(const AccessInput& input, std::vector<Element>& out);

// What changed between two trees, for the events a screen reader listens to. A different set of
// elements (the panel opened or closed, a gauge came or went) is a reorder of the whole; otherwise
// each element that changed says which of its parts did.
struct ElementChange {
    std::size_t index = 0;
    bool name = false;
    bool value = false;
    bool description = false;
    bool state = false;  // busy or connected
    friend bool operator==(const ElementChange&, const ElementChange&) = default;
};
struct TreeChanges {
    bool reordered = false;
    std::vector<ElementChange> elements;  // empty when reordered
    friend bool operator==(const TreeChanges&, const TreeChanges&) = default;
};
TreeChanges tree_changes(std::span<const Element> before, std::span<const Element> after);

// The keys the open dock answers, as the system's virtual-key codes.
namespace key {
inline constexpr std::uint32_t tab = 0x09;
inline constexpr std::uint32_t enter = 0x0D;
inline constexpr std::uint32_t escape = 0x1B;
inline constexpr std::uint32_t space = 0x20;
inline constexpr std::uint32_t left = 0x25;
inline constexpr std::uint32_t up = 0x26;
inline constexpr std::uint32_t right = 0x27;
inline constexpr std::uint32_t down = 0x28;
inline constexpr std::uint32_t apps = 0x5D;
inline constexpr std::uint32_t f10 = 0x79;
}  // namespace key

enum class KeyAction { none, next, previous, press, context_menu, close };

// What a key does on the open panel; nothing while it is closed.
KeyAction key_action(std::uint32_t key, bool shift, bool panel_open);

// The element the focus moves to, among the focusable ones (every element but the handle), in
// reading order and round at the ends. No focus yet: forward takes the first, back the last.
std::optional<std::size_t> move_focus(std::span<const Element> elements,
                                      std::optional<std::size_t> focus, bool forward);
// The first focusable element, for a panel opened from the keyboard.
std::optional<std::size_t> first_focus(std::span<const Element> elements);

// The focus ring's colour: the panel's light accent.
inline constexpr std::uint32_t focus_colour = 0x60A5FA;

// The ring around the focused element, in the panel's style: outside a gauge's ring, inside a
// button's (its neighbours are too close for one outside), never thinner than 1.5 px.
RingStep focus_ring(const Element& element, float scale);

}  // namespace brim
