// The real brimlight.exe --probe under Wine, and the shape its report must have.
#include "support/probe_report.hpp"

#include <regex>
#include <vector>

namespace brim::test {

// Checks a probe report by walking its lines once against an ordered table of regular expressions.
// Each kind in turn takes the matching lines at the current place, up to its limit, and the walk
// never goes back, so a misplaced line shows up as a missing kind or as a leftover. Once the shape
// holds, report_fault() compares lines with each other, picked out by lines_starting() and
// drive_letters(). It returns the first fault it finds.
std::vector<std::string> lines_starting(const std::string& report, std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& l : lines_of(report))
        if (l.starts_with(prefix)) found.push_back(l);
    return found;
}

namespace {

// The value notations the kinds of lines are made of.
const std::string number = R"((-?[0-9]+\.[0-9]+(e-?[0-9]+)?|-?[0-9]+e-?[0-9]+|NaN|-?inf))";
// Built from number, which must stand above it: these strings are initialized in the order they
// are written.
const std::string maybe_number = "(None|Some\\(" + number + "\\))";
// No sign and exactly one decimal: 41.7 matches, while -1.0 and 41.75 do not.
const std::string one_decimal = R"(([0-9]+\.[0-9]|NaN|inf))";
// A quote or a backslash inside the text must follow a backslash, so a bare quote can only end it.
const std::string text = R"("([^"\\]|\\.)*")";
const std::string maybe_text = "(None|Some\\(" + text + "\\))";
const std::string texts = "\\[(" + text + "(, " + text + ")*)?\\]";
// The unit stands once, at the end: 7.5/16 GB matches, 7.5 GB/16 GB does not.
const std::string size = R"([0-9]+(\.[0-9])?/[0-9]+(\.[0-9])? (GB|TB))";
const std::string boolean = "(true|false)";

struct LineKind {
    // Used in the message about a missing required line.
    const char* name;
    std::regex shape;
    std::size_t most;  // how many may follow one another
    bool required;
};

// The expressions are compiled once, at the first call. The table's order is the order that
// report_fault() demands, so a new kind belongs where its line appears in the report.
const std::vector<LineKind>& line_kinds() {
    constexpr std::size_t many = 1000;
    static const std::vector<LineKind> kinds = {
        {"cpu_pct", std::regex("cpu_pct=" + maybe_number), 1, true},
        {"ram_used_total", std::regex(R"(ram_used_total=(None|Some\(\([0-9]+, [0-9]+\)\)))"), 1,
         true},
        {"disk space",
         std::regex("disk [A-Z]: used_pct=" + one_decimal + " free_gb=" + one_decimal), many,
         false},
        {"thermal_c", std::regex("thermal_c=" + maybe_number), 1, true},
        {"gpu3d_pct", std::regex("gpu3d_pct=" + maybe_number), 1, true},
        {"net_bytes_per_s",
         std::regex("net_bytes_per_s=(None|Some\\(\\(" + number + ", " + number + "\\)\\))"), 1,
         true},
        {"battery",
         std::regex("battery=(None|Some\\(Battery \\{ percent: [0-9]+, on_ac: " + boolean +
                    " \\}\\))"),
         1, true},
        {"drive_temps_c",
         std::regex("drive_temps_c=\\[(\\([0-9]+, " + number + "\\)(, \\([0-9]+, " + number +
                    "\\))*)?\\]"),
         1, true},
        {"cpu_package_c_and_fans",
         std::regex("cpu_package_c_and_fans=(Err\\([0-9]+\\)|Ok\\(\\(" + maybe_number +
                    ", \\[(\\([0-9]+, [0-9]+\\)(, \\([0-9]+, [0-9]+\\))*)?\\]\\)\\))"),
         1, true},
        {"gpus", std::regex("gpus=" + texts + " short=" + texts), 1, true},
        {"gpu_temp_c",
         std::regex("gpu_temp_c=(None \\(no NVIDIA or AMD driver library\\)|" + maybe_number +
                    " gpu_fan=" + maybe_text + " source=(NVIDIA|AMD))"),
         1, true},
        {"bluetooth error", std::regex("bluetooth=[^ ].*\\."), 1, false},
        {"bluetooth device",
         std::regex("bluetooth paired=" + boolean + " connected=" + boolean +
                    " class=0x[0-9a-f]{6,} name=" + text),
         many, false},
        {"wifi error", std::regex("wifi=[^ ].*\\."), 1, false},
        {"wifi network",
         std::regex("wifi connected=" + boolean + " saved=" + boolean +
                    " signal=[0-9]+ kind=(Open|Password|Unsupported) ssid=" + text),
         8, false},
        {"cpu_name", std::regex("cpu_name=" + maybe_text + " short=" + text), 1, true},
        {"ram_label", std::regex("ram_label=" + size), 1, false},
        {"disk kind", std::regex("disk [A-Z]: kind=" + maybe_text + " label=" + size), many, false},
    };
    return kinds;
}

// The letter is the character after "disk ", so "disk C: used_pct=41.7 free_gb=120.5" gives C. The
// part tells the two kinds of disk line apart.
std::vector<char> drive_letters(const std::vector<std::string>& lines, std::string_view part) {
    std::vector<char> letters;
    for (const std::string& l : lines)
        if (l.starts_with("disk ") && l.find(part) != std::string::npos) letters.push_back(l[5]);
    return letters;
}

}  // namespace

ProbeRun run_probe(const std::wstring& exe, const Environment& overrides) {
    return run_probe(exe, overrides, [](DWORD) {});
}

std::optional<std::string> report_fault(const std::string& report) {
    if (report.empty()) return "the report is empty";
    // Checked on the raw text, because lines_of() gives the same lines with or without the last
    // line feed.
    if (report.back() != '\n') return "the report does not end with a line feed";
    if (report.find('\r') != std::string::npos) return "a line ends with a carriage return";
    const std::vector<std::string> lines = lines_of(report);
    std::size_t at = 0;
    for (const LineKind& kind : line_kinds()) {
        std::size_t seen = 0;
        while (at < lines.size() && seen < kind.most && std::regex_match(lines[at], kind.shape)) {
            ++at;
            ++seen;
        }
        if (kind.required && seen == 0)
            return std::string("no ") + kind.name + " line where line " + std::to_string(at + 1) +
                   " is: " + (at < lines.size() ? lines[at] : "(the end)");
    }
    if (at < lines.size())
        return "line " + std::to_string(at + 1) + " is of no kind or out of order: " + lines[at];
    // The table lets device lines follow an error line, so the contradiction is caught here. The
    // "=" or the space after the word tells the two apart.
    if (!lines_starting(report, "bluetooth=").empty() &&
        !lines_starting(report, "bluetooth ").empty())
        return "a failed Bluetooth listing with device lines";
    if (!lines_starting(report, "wifi=").empty() && !lines_starting(report, "wifi ").empty())
        return "a failed Wi-Fi listing with network lines";
    // A line with None lacks this prefix, so memory is true only for a real reading. The label is
    // optional in the table but must be there exactly when the reading is.
    const bool memory = lines_starting(report, "ram_used_total=Some").size() == 1;
    if (memory != (lines_starting(report, "ram_label=").size() == 1))
        return "the memory label does not follow the memory reading";
    // Order counts too: C, D against D, C is a difference.
    if (drive_letters(lines, ": used_pct=") != drive_letters(lines, ": kind="))
        return "the two drive lists differ";
    return std::nullopt;
}

}  // namespace brim::test
