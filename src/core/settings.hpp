// The dock's remembered settings and their text form in dock.ini: "key=value" lines for the
// handle position, pin, topmost, panel flow, hidden gauges, notifications of critical levels and
// hiding over full-screen programs.
// Reading is forgiving (a bad value falls back to that key's default); a file that is not UTF-8 is
// not used at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brim {

enum class Flow : std::uint8_t { column = 0, row_ltr = 1, row_rtl = 2 };

struct Settings {
    std::vector<std::string> hidden;  // gauge keys in file order
    bool position_known = false;
    std::int32_t x = 0, y = 0;  // the handle's top-left corner on the screen, when known
    bool pinned = false;
    bool topmost = true;
    Flow flow = Flow::column;
    bool notify = true;           // a notification when a gauge stays critical
    bool hide_fullscreen = true;  // the dock steps aside while a full-screen program covers it
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings a file's bytes give; the defaults for everything the file does not give validly.
Settings parse_settings(std::string_view file_bytes);

// The whole file text: x and y (only with a known position), pinned, topmost, flow, hidden, then
// notify=0 only while notifications are off and hide_fullscreen=0 only while that is off; each line
// ended by a line feed.
std::string render_settings(const Settings& s);

// Exact, case-sensitive comparison with each hidden key.
bool hidden_contains(const Settings& s, std::string_view key);

// Shows a hidden gauge (removing the first occurrence of its key) or hides a visible one
// (appending the key). Returns true when the key is visible afterwards.
bool toggle_hidden(Settings& settings, std::string_view key);

// "vertical", "ltr" or "rtl".
std::string_view flow_name(Flow f);

}  // namespace brim
