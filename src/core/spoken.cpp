// The spoken gauge names and values: a table by key, the unit a value's last characters imply.
#include "core/spoken.hpp"

#include <array>

namespace brim {

namespace {

constexpr std::string_view absent_value = "\u2014";
constexpr std::string_view waiting_value = "\u2026";
constexpr std::string_view degree = "\u00B0";

struct SpokenName {
    std::string_view key;
    std::string_view name;
    bool adds_label;  // the label is a hardware name worth hearing after the word
};

constexpr std::array spoken_names{
    SpokenName{"cpu", "CPU load", true},
    SpokenName{"ram", "Memory", false},
    SpokenName{"gpu", "GPU load", true},
    SpokenName{"gpu_temp", "GPU temperature", false},
    SpokenName{"gpu_fan", "GPU fan", false},
    SpokenName{"cpu_temp", "CPU temperature", false},
    SpokenName{"board_temp", "Board temperature", false},
    SpokenName{"battery", "Battery", false},
    SpokenName{"net_down", "Network download", false},
    SpokenName{"net_up", "Network upload", false},
};

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string spoken_name(std::string_view key, std::string_view label) {
    for (const SpokenName& n : spoken_names) {
        if (n.key != key) continue;
        std::string name(n.name);
        // "GPU" is the label a GPU without a known name falls back to: nothing to add.
        if (n.adds_label && !label.empty() && label != "CPU" && label != "GPU") {
            name += ", ";
            name += label;
        }
        return name;
    }
    if (starts_with(key, "drive")) {
        // A lone disk is labelled "SSD °C"; several are "Drive0 °C", "Drive1 °C".
        if (starts_with(label, "SSD")) return "SSD temperature";
        return "Drive " + std::string(key.substr(5)) + " temperature";
    }
    if (starts_with(key, "disk_")) return "Drive " + std::string(label) + " space used";
    return std::string(label);  // the fans: "CPU fan", "Fan 3" are words already
}

std::string spoken_value(const Gauge& gauge) {
    const std::string_view v = gauge.value_text;
    if (v == absent_value) return "no reading";
    if (v == waiting_value) return "waiting";
    std::string said;
    if (ends_with(v, degree)) {
        said.assign(v.substr(0, v.size() - degree.size()));
        said += " \u00B0C";
    } else if (gauge.key == "net_down" || gauge.key == "net_up") {
        // "244K", "3.0M", and "0" under a kilobyte.
        if (ends_with(v, "K") || ends_with(v, "M")) {
            said.assign(v.substr(0, v.size() - 1));
            said += ends_with(v, "K") ? " KB/s" : " MB/s";
        } else {
            said.assign(v);
            said += " KB/s";
        }
    } else if (starts_with(gauge.key, "fan")) {
        said.assign(v);
        if (!v.empty() && v.back() >= '0' && v.back() <= '9') said += " RPM";
    } else {
        said.assign(v);
    }
    if (gauge.detail_text) {
        said += ", ";
        said += *gauge.detail_text;
    }
    return said;
}

std::string_view level_word(std::uint8_t level) {
    switch (level) {
        case 1:
            return "normal";
        case 2:
            return "warning";
        case 3:
            return "critical";
        default:
            return {};
    }
}

}  // namespace brim
