// Reading and writing the text of dock.ini. Each line is a key, the first '=', and a value; both
// sides are trimmed of Unicode white space, the last line of a key wins, unknown keys are ignored.
// Also the hidden list's lookup and toggle.
#include "core/settings.hpp"

#include <algorithm>
#include <optional>

#include "core/number.hpp"
#include "core/text.hpp"

namespace brim {
namespace {

// The last line of a coordinate key: whether there was one, and its number when it parsed.
struct Coordinate {
    bool present = false;
    std::optional<std::int32_t> value;
};

Flow parse_flow(std::string_view value) {
    if (value == "ltr") return Flow::row_ltr;
    if (value == "rtl") return Flow::row_rtl;
    return Flow::column;  // "vertical", and anything unknown
}

std::vector<std::string> parse_hidden(std::string_view value) {
    std::vector<std::string> keys;
    for (;;) {
        const auto comma = value.find(',');
        const std::string_view piece = trim(value.substr(0, comma));
        if (!piece.empty()) keys.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return keys;
}

void apply_line(std::string_view line, Settings& s, Coordinate& x, Coordinate& y) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == "x") {
        x = {true, parse_i32(value)};
    } else if (key == "y") {
        y = {true, parse_i32(value)};
    } else if (key == "pinned") {
        s.pinned = value == "1";
    } else if (key == "topmost") {
        s.topmost = value != "0";
    } else if (key == "flow") {
        s.flow = parse_flow(value);
    } else if (key == "hidden") {
        s.hidden = parse_hidden(value);
    } else if (key == "notify") {
        s.notify = value != "0";
    } else if (key == "hide_fullscreen") {
        s.hide_fullscreen = value != "0";
    }
}

}  // namespace

Settings parse_settings(std::string_view file_bytes) {
    Settings s;
    if (!is_valid_utf8(file_bytes)) return s;

    Coordinate x, y;
    std::string_view rest = file_bytes;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (lf == std::string_view::npos) {
            rest = {};
        } else {
            // A carriage return just before the line feed belongs to the line end.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            rest.remove_prefix(lf + 1);
        }
        apply_line(line, s, x, y);
    }

    if (x.present && y.present && x.value && y.value) {
        s.position_known = true;
        s.x = *x.value;
        s.y = *y.value;
    }
    return s;
}

std::string render_settings(const Settings& s) {
    std::string out;
    if (s.position_known) {
        out += "x=" + format_int(s.x) + "\n";
        out += "y=" + format_int(s.y) + "\n";
    }
    out += s.pinned ? "pinned=1\n" : "pinned=0\n";
    out += s.topmost ? "topmost=1\n" : "topmost=0\n";
    out += "flow=";
    out += flow_name(s.flow);
    out += "\nhidden=";
    for (std::size_t i = 0; i < s.hidden.size(); ++i) {
        if (i > 0) out += ',';
        out += s.hidden[i];
    }
    out += '\n';
    // Written only when off, so that the file of a user who never turns it off stays as it was.
    if (!s.notify) out += "notify=0\n";
    // Written only when off, so that a file of a dock that never turned it off keeps its lines.
    if (!s.hide_fullscreen) out += "hide_fullscreen=0\n";
    return out;
}

bool hidden_contains(const Settings& s, std::string_view key) {
    for (const auto& hidden : s.hidden) {
        if (hidden == key) return true;
    }
    return false;
}

bool toggle_hidden(Settings& settings, std::string_view key) {
    auto& hidden = settings.hidden;
    const auto it = std::find(hidden.begin(), hidden.end(), key);
    if (it != hidden.end()) {
        hidden.erase(it);
    } else {
        hidden.emplace_back(key);
    }
    return !hidden_contains(settings, key);
}

std::string_view flow_name(Flow f) {
    switch (f) {
        case Flow::row_ltr:
            return "ltr";
        case Flow::row_rtl:
            return "rtl";
        case Flow::column:
            break;
    }
    return "vertical";
}

}  // namespace brim
