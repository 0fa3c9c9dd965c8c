// The soak: the dock with the stand-in Wi-Fi and Bluetooth libraries, and the CPU temperature
// service under the service manager, run for a long time while they are worked as a user would
// work them: the panel opened and closed, the context menu and the two quick menus opened and
// dismissed, scans run, a network disconnected (refused) and forgotten from the Wi-Fi menu, the
// stand-ins' answers changed, the service restarted. At every interval
// it samples both processes (handles, private bytes, GDI and USER objects, windows), prints a line
// and appends it to a CSV file; at the end it fails when any of them grew beyond a fixed margin.
// tools/soak builds it, prepares the prefix and the folder it runs in, and starts it there.
//
//   soak.exe --folder DIR --csv FILE [--minutes M] [--warmup M] [--interval S]
//
// DIR holds brimlight.exe and brimlight_cpu_temp.exe (the stand-ins wlanapi.dll and bthprops.cpl
// lie in the prefix's system directory); the dock takes it as its %APPDATA% and the stand-ins read
// their scenarios from it and log their calls there.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/bluetooth.hpp"
#include "core/button.hpp"
#include "core/interaction.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/wifi.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "support/service.hpp"
#include "support/standin_dock.hpp"

namespace brim::soak {
namespace {

using test::eventually;

// ---- Options ----

struct Options {
    std::wstring folder, csv;
    double minutes = 60;
    std::optional<double> warmup_minutes;  // default: 5, at most a third of the run
    double interval_s = 60;
};

std::optional<double> number_of(const wchar_t* text) {
    wchar_t* end = nullptr;
    const double v = std::wcstod(text, &end);
    if (end == text || *end != L'\0' || !(v >= 0) || v > 1e7) return std::nullopt;
    return v;
}

std::optional<Options> parse(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view a = argv[i];
        if (i + 1 >= argc) {
            std::fwprintf(stderr, L"soak: %ls needs a value\n", argv[i]);
            return std::nullopt;
        }
        const wchar_t* value = argv[++i];
        if (a == L"--folder") {
            o.folder = value;
        } else if (a == L"--csv") {
            o.csv = value;
        } else if (a == L"--minutes" || a == L"--warmup" || a == L"--interval") {
            const std::optional<double> v = number_of(value);
            if (!v || (a != L"--warmup" && *v <= 0)) {
                std::fwprintf(stderr, L"soak: %ls wants a number%ls, not \"%ls\"\n", a.data(),
                              a == L"--warmup" ? L"" : L" above 0", value);
                return std::nullopt;
            }
            if (a == L"--minutes") o.minutes = *v;
            if (a == L"--warmup") o.warmup_minutes = *v;
            if (a == L"--interval") o.interval_s = *v;
        } else {
            std::fwprintf(stderr, L"soak: unknown option %ls\n", a.data());
            return std::nullopt;
        }
    }
    if (o.folder.empty() || o.csv.empty()) {
        std::fwprintf(stderr, L"soak: --folder and --csv are needed\n");
        return std::nullopt;
    }
    if (o.interval_s < 1) {
        std::fwprintf(stderr, L"soak: --interval must be at least 1 second\n");
        return std::nullopt;
    }
    return o;
}

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

// ---- Samples and the growth rule ----

struct Reading {
    DWORD pid = 0;
    bool ok = false;
    std::int64_t handles = -1, private_bytes = -1, gdi = -1, user = -1, windows = -1;
};

// What the system's own counters answered, for the notes at the end.
struct Sources {
    bool handle_list = false;     // GetProcessHandleCount said 0: the handle list was counted
    bool pagefile_usage = false;  // PrivateUsage said 0: PagefileUsage was taken
};
Sources sources;

BOOL CALLBACK count_window(HWND hwnd, LPARAM lparam) {
    auto* search = reinterpret_cast<std::pair<DWORD, std::int64_t>*>(lparam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->first) {
        ++search->second;
        EnumChildWindows(hwnd, count_window, lparam);
    }
    return TRUE;
}

// The process's windows, top-level and child: the part of its USER objects that can be seen from
// outside when the system does not count them.
std::int64_t windows_of(DWORD pid) {
    std::pair<DWORD, std::int64_t> search{pid, 0};
    EnumWindows(count_window, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

Reading read_process(HANDLE process, DWORD pid) {
    Reading r;
    r.pid = pid;
    if (!process) return r;
    DWORD handles = 0;
    if (GetProcessHandleCount(process, &handles)) r.handles = handles;
    if (r.handles == 0) {
        const std::optional<std::size_t> listed = test::listed_handles(pid);
        r.handles = listed ? static_cast<std::int64_t>(*listed) : -1;
        sources.handle_list = true;
    }
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory)) {
        r.private_bytes = static_cast<std::int64_t>(memory.PrivateUsage);
        // Windows reports the commit charge in both; Wine fills only the older field.
        if (r.private_bytes == 0) {
            r.private_bytes = static_cast<std::int64_t>(memory.PagefileUsage);
            sources.pagefile_usage = true;
        }
    }
    r.gdi = GetGuiResources(process, GR_GDIOBJECTS);
    r.user = GetGuiResources(process, GR_USEROBJECTS);
    r.windows = windows_of(pid);
    r.ok = r.handles > 0 && r.private_bytes > 0;
    return r;
}

Reading read_pid(DWORD pid) {
    if (pid == 0) return {};
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) process.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    return read_process(process.get(), pid);
}

struct Sample {
    double minute = 0;
    Reading dock, service;
};

// The quantities judged, each with its margin: a growth from the baseline to the end of more than
// the margin fails. Over an hour a leak of one handle, object or window a minute grows by about 50
// past the baseline, and a leak of 20 KiB a minute by 1 MiB; the margins stay above what a run
// without a leak shows (a few handles while a worker runs, a few hundred KiB of heap).
struct Quantity {
    const char* name;
    const char* column;
    std::int64_t Reading::*field;
    std::int64_t margin;
    const char* unit;
};
constexpr Quantity quantities[] = {
    {"handles", "handles", &Reading::handles, 16, ""},
    {"private bytes", "private_bytes", &Reading::private_bytes, 1024 * 1024, " bytes"},
    {"GDI objects", "gdi", &Reading::gdi, 16, ""},
    {"USER objects", "user", &Reading::user, 16, ""},
    {"windows", "windows", &Reading::windows, 4, ""},
};
constexpr std::size_t judged_samples = 3;  // at each end of the judged stretch

struct Verdict {
    bool failed = false;
    std::vector<std::string> lines;
};

// One process's quantities over a stretch of samples: baseline, the largest of the first ones;
// end, the smallest of the last ones. A quantity that grew by more than its margin from the one to
// the other has leaked.
void judge_stretch(const std::vector<const Sample*>& stretch, Reading Sample::*member,
                   const std::string& who, bool gui_counted, Verdict& v) {
    const std::size_t k = std::min(judged_samples, stretch.size() / 2);
    for (const Quantity& q : quantities) {
        const bool gui = q.field == &Reading::gdi || q.field == &Reading::user;
        if (gui && !gui_counted) continue;
        std::int64_t baseline = INT64_MIN, end = INT64_MAX;
        for (std::size_t i = 0; i < k; ++i) {
            baseline = std::max(baseline, (stretch[i]->*member).*q.field);
            end = std::min(end, (stretch[stretch.size() - 1 - i]->*member).*q.field);
        }
        const std::int64_t growth = end - baseline;
        const bool leaked = growth > q.margin;
        char line[240];
        std::snprintf(line, sizeof line, "%-22s %-13s baseline %lld, end %lld, growth %lld%s: %s",
                      who.c_str(), q.name, static_cast<long long>(baseline),
                      static_cast<long long>(end), static_cast<long long>(growth), q.unit,
                      leaked ? "GREW BEYOND THE MARGIN" : "ok");
        v.lines.push_back(line);
        v.failed = v.failed || leaked;
    }
}

// The dock is judged over all samples after the warm-up; the service, whose restarts start each
// process afresh, over the samples of its longest-lived process after the warm-up (the later one
// of two as long).
Verdict judge(const std::vector<Sample>& samples, double warmup_minutes, bool gui_counted) {
    Verdict v;
    std::vector<const Sample*> judged;
    for (const Sample& s : samples)
        if (s.minute >= warmup_minutes) judged.push_back(&s);
    std::vector<const Sample*> service, run;
    for (const Sample* s : judged) {
        if (!run.empty() && run.back()->service.pid != s->service.pid) run.clear();
        run.push_back(s);
        if (run.size() >= service.size()) service = run;
    }
    if (service.size() < 2) {
        v.failed = true;
        v.lines.push_back("too few samples after the warm-up to judge growth (" +
                          std::to_string(judged.size()) + ", of one service process " +
                          std::to_string(service.size()) +
                          "): run longer, or with a shorter warm-up or interval");
        return v;
    }
    judge_stretch(judged, &Sample::dock, "dock", gui_counted, v);
    judge_stretch(service, &Sample::service,
                  "service (pid " + std::to_string(service.front()->service.pid) + ")", gui_counted,
                  v);
    return v;
}

// ---- The stand-ins' scenarios ----

// Flags and codes as wlanapi.h has them: connected 1, has profile 2; open 1, WPA2 personal 7,
// WPA3 enterprise 9; no cipher 0, CCMP 4.
struct WifiSpot {
    std::string ssid;
    std::uint32_t flags, quality, auth, cipher;
    bool profile;  // a saved profile named after the network
};

struct WifiScenario {
    const char* name;
    std::vector<WifiSpot> networks;
    bool radio = true;  // false: no wireless interface, and the menu says so
};

std::vector<WifiScenario> wifi_scenarios() {
    return {
        {"five networks, one connected",
         {{"Flat 3", 0, 52, 7, 4, false},
          {"Office", 0, 40, 9, 4, false},
          {"Home", 3, 88, 7, 4, true},
          {"Neighbour", 2, 71, 7, 4, true},
          {"Cafe", 0, 64, 1, 0, false}}},
        {"three networks, none connected",
         {{"Library", 0, 30, 1, 0, false},
          {"Home", 2, 95, 7, 4, true},
          {"Garage", 0, 12, 7, 4, false}}},
        {"no wireless interface", {}, false},
        {"many networks",
         [] {
             std::vector<WifiSpot> spots;
             for (std::uint32_t i = 0; i < 20; ++i)
                 spots.push_back({"Net " + std::to_string(i), i == 3 ? 3u : 0u, 20 + 4 * i, 7, 4,
                                  i == 3 || i == 17});
             return spots;
         }()},
    };
}

// Disconnecting is refused with this code (ERROR_ACCESS_DENIED), so that the dock says so in a
// message box; a refusal leaves the stand-in's networks as they are. A Disconnect that succeeded
// would leave no network connected for the rest of the dock's life, and so no Disconnect line.
constexpr std::uint32_t disconnect_refusal = 5;

// The stand-in's scenario: each saved profile is named after its network and the scenario's
// generation, so that a profile forgotten in one generation is a new one in the next (the
// stand-in lists a network's forgotten profile no more, for as long as the dock runs).
std::string wifi_scenario_text(const WifiScenario& scenario, unsigned generation) {
    if (!scenario.radio) return "interfaces=0\n";
    std::string text = "disconnect=" + std::to_string(disconnect_refusal) + "\n";
    for (const WifiSpot& n : scenario.networks)
        text += test::network_line(n.ssid, n.flags, n.quality, n.auth, n.cipher,
                                   n.profile ? n.ssid + " #" + std::to_string(generation) : "");
    return text;
}

// The listing the dock reads from the stand-in, as the dock itself makes it from the system's
// entries, with the profiles the dock had forgotten taken out as the stand-in takes them out;
// and the system's list of saved profiles.
struct WifiPicture {
    WifiList list;
    std::vector<WifiProfile> profiles;
};

WifiPicture wifi_picture(const WifiScenario& scenario, unsigned generation,
                         const std::set<std::string>& forgotten) {
    WifiPicture picture;
    if (!scenario.radio) {
        picture.list.error = WifiListError::no_adapter;
        return picture;
    }
    std::vector<std::vector<std::uint8_t>> octets;
    std::vector<std::u16string> names;
    for (const WifiSpot& n : scenario.networks) {
        octets.emplace_back(n.ssid.begin(), n.ssid.end());
        std::string profile = n.profile ? n.ssid + " #" + std::to_string(generation) : "";
        if (forgotten.count(profile)) profile.clear();
        if (!profile.empty()) picture.profiles.push_back(WifiProfile{profile, false});
        names.emplace_back(profile.begin(), profile.end());
    }
    std::vector<RawWifiEntry> entries;
    for (std::size_t i = 0; i < scenario.networks.size(); ++i) {
        const WifiSpot& n = scenario.networks[i];
        const std::uint32_t flags = names[i].empty() ? n.flags & ~2u : n.flags;
        entries.push_back({octets[i], static_cast<std::uint32_t>(octets[i].size()),
                           dot11::bss_infrastructure, flags, n.quality, n.auth, n.cipher,
                           std::u16string_view(names[i].c_str(), names[i].size() + 1)});
    }
    picture.list.networks = wifi_networks(entries);
    return picture;
}

struct Scenario {
    const char* name;
    std::string text;
    bool scannable;  // the menu has its scan line
};

std::vector<Scenario> bluetooth_scenarios() {
    return {
        {"five devices",
         "device=5CF37092A1B2|240404|cra|Travel headphones\n"
         "device=0C1A2B3C4D5E|2540|ra|Desk keyboard\n"
         "device=A4B1C2D3E4F5|2580|r|Office mouse\n"
         "device=F0E1D2C3B4A5|240414||Kitchen speaker\n"
         "inquiry_ms=1500\n",
         true},
        {"two paired devices",
         "device=0C1A2B3C4D5E|2540|ra|Desk keyboard\n"
         "device=112233445566|5A020C|r|Phone\n"
         "inquiry_ms=500\n",
         true},
        {"no radio", "radio=no\n", false},
    };
}

// ---- Finding a line of a menu by its keys ----

// The top-level lines of a menu as its keys move over them (separators are skipped; a submenu is
// one line, its own lines are not on the way), each with its command id (0 for a submenu).
struct MenuLine {
    bool submenu = false;
    std::uint32_t id = 0;
};

std::vector<MenuLine> key_stops(const std::vector<QuickMenuItem>& items) {
    std::vector<MenuLine> stops;
    bool inside = false;
    for (const QuickMenuItem& item : items) {
        using Kind = QuickMenuItem::Kind;
        if (item.kind == Kind::submenu_end) inside = false;
        if (inside || item.kind == Kind::separator || item.kind == Kind::submenu_end) continue;
        stops.push_back({item.kind == Kind::submenu, item.id});
        if (item.kind == Kind::submenu) inside = true;
    }
    return stops;
}

// How many Up keys from the last line (End) reach the line with this id, or the submenu line;
// nothing when the menu has no such line.
std::optional<unsigned> ups_to(const std::vector<QuickMenuItem>& items, bool submenu,
                               std::uint32_t id = 0) {
    const std::vector<MenuLine> stops = key_stops(items);
    for (std::size_t i = stops.size(); i-- > 0;)
        if (submenu ? stops[i].submenu : !stops[i].submenu && stops[i].id == id)
            return static_cast<unsigned>(stops.size() - 1 - i);
    return std::nullopt;
}

// The command ids of the submenu's lines, in order.
std::vector<std::uint32_t> submenu_ids(const std::vector<QuickMenuItem>& items) {
    std::vector<std::uint32_t> ids;
    bool inside = false;
    for (const QuickMenuItem& item : items) {
        if (item.kind == QuickMenuItem::Kind::submenu_end) break;
        if (inside && item.kind != QuickMenuItem::Kind::separator) ids.push_back(item.id);
        if (item.kind == QuickMenuItem::Kind::submenu) inside = true;
    }
    return ids;
}

// ---- The dock, driven from outside ----

constexpr POINT handle_at{900, 500};  // the handle's top-left corner, from the settings file
constexpr POINT pointer_rest{100, 100};

struct Dock {
    std::wstring folder;
    test::Process process;
    HWND hwnd = nullptr;

    std::wstring file(std::wstring_view name) const { return folder + L"\\" + std::wstring(name); }

    bool launch() {
        CreateDirectoryW(file(L"Brimlight").c_str(), nullptr);
        test::write_file(file(L"Brimlight\\dock.ini"), "x=900\ny=500\npinned=1\n");
        test::write_file(file(L"wlan.log"), "");
        test::write_file(file(L"bt.log"), "");
        auto started =
            test::start(file(L"brimlight.exe"), L"",
                        {{L"APPDATA", folder},
                         {L"BRIM_WLAN_SCENARIO", file(L"wlan.scenario")},
                         {L"BRIM_WLAN_LOG", file(L"wlan.log")},
                         {L"BRIM_BT_SCENARIO", file(L"bt.scenario")},
                         {L"BRIM_BT_LOG", file(L"bt.log")},
                         {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi=n"}});
        if (!started) return false;
        process = std::move(*started);
        hwnd = test::wait_for_window(test::dock_class(), process.pid, test::dock_wait_ms);
        return hwnd &&
               eventually(test::dock_wait_ms, [&] { return IsWindowVisible(hwnd) && width() > 1; });
    }

    bool alive() const { return !process.wait(0) && IsWindow(hwnd); }
    bool answers() const { return test::dock_caught_up(hwnd); }

    RECT rect() const {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    int width() const { return rect().right - rect().left; }
    int height() const { return rect().bottom - rect().top; }
    bool open() const { return width() > 48 || height() > 48; }

    bool captured() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) &&
               info.hwndCapture == hwnd;
    }
    bool in_menu_mode() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) &&
               (info.flags & GUI_INMENUMODE);
    }

    // A press and release at a screen point, posted as the system queues real input; the press is
    // taken once the dock holds the capture, the release once it lets it go.
    void click(POINT screen) const {
        POINT client = screen;
        ScreenToClient(hwnd, &client);
        const LPARAM at = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
        SetCursorPos(screen.x, screen.y);
        PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        eventually(3000, [&] { return captured(); });
        PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
        eventually(3000, [&] { return !captured(); });
        answers();
    }
    void click_handle() const {
        const std::int32_t half = handle_metrics(1.0f).half;
        click({handle_at.x + half, handle_at.y + half});
    }

    // A button's centre on the screen while the column panel is open above or below the handle.
    POINT button(DockButton which) const {
        const RECT r = rect();
        const HandleMetrics m = handle_metrics(1.0f);
        const std::int32_t handle_top = handle_at.y - r.top;
        const Rect panel = handle_top > 0
                               ? Rect{0, 0, r.right - r.left, handle_top - m.gap}
                               : Rect{0, m.size + m.gap, r.right - r.left, r.bottom - r.top};
        const PointF c = button_centre(Flow::column, 1.0f, panel, which);
        return {r.left + static_cast<LONG>(c.x), r.top + static_cast<LONG>(c.y)};
    }

    HWND window_of(const wchar_t* class_name) const {
        return test::visible_window_of(class_name, process.pid);
    }
    HWND menu() const { return window_of(L"#32768"); }
    HWND message_box() const { return window_of(L"#32770"); }
    // A menu is up once its window shows and its loop runs; on a display without a window
    // manager Wine now and then ends a menu at once as it appears, so it must still be there a
    // moment later.
    bool menu_up(DWORD ms) const {
        if (!eventually(ms, [&] { return menu() && in_menu_mode(); })) return false;
        Sleep(300);
        return menu() != nullptr;
    }
    bool menu_gone() const {
        return eventually(3000, [&] { return !menu() && !in_menu_mode(); }) && answers();
    }
    void key(UINT vk) const {
        PostMessageW(hwnd, WM_KEYDOWN, vk, 0);
        PostMessageW(hwnd, WM_KEYUP, vk, 0xC0000000);
        Sleep(60);
    }
    bool dismiss() const {
        if (menu()) key(VK_ESCAPE);
        return menu_gone();
    }
    // Chooses a line of the open menu: from its last line, `ups` lines up (the keys skip the
    // separators); with `downs`, that line's submenu opened and its line `downs` below the first.
    void choose(unsigned ups, std::optional<unsigned> downs = std::nullopt) const {
        key(VK_END);
        for (unsigned i = 0; i < ups; ++i)
            key(VK_UP);
        if (downs) {
            key(VK_RIGHT);
            for (unsigned i = 0; i < *downs; ++i)
                key(VK_DOWN);
        }
        key(VK_RETURN);
    }
    // The dock's message box with this caption, once it shows, answered with OK; false when none
    // showed within ms.
    bool close_box(std::string_view caption, DWORD ms) const {
        HWND box = nullptr;
        if (!eventually(ms, [&] {
                box = message_box();
                wchar_t text[64] = {};
                return box && GetWindowTextW(box, text, 64) > 0 &&
                       std::wstring_view(text) == std::wstring(caption.begin(), caption.end());
            }))
            return false;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return eventually(3000, [&] { return !IsWindow(box) || !IsWindowVisible(box); });
    }

    std::string log(std::wstring_view name) const {
        return test::read_file(file(name)).value_or("");
    }
};

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// What the exerciser did, and what it tried without effect (a menu that Wine ended at once).
struct Tally {
    unsigned panel_opened = 0, panel_closed = 0, menus = 0, scans = 0, disconnects = 0, forgets = 0,
             scenarios = 0, restarts = 0, misses = 0, calls = 0, boxes = 0;
};

// What the exerciser does with a quick menu once it is up.
// What the exerciser does with a quick menu once it is up; `next`, the next of the Wi-Fi picks
// that the menu offers.
enum class Pick { look, scan, disconnect, forget, next };
constexpr Pick wifi_picks[] = {Pick::disconnect, Pick::forget, Pick::scan};

// ---- The service under the service manager ----

bool service_serving() {
    return eventually(test::service_wait_ms, [] {
        return test::service_in_state(SERVICE_RUNNING) && test::service_pipe_exists();
    });
}

bool restart_service() {
    {
        UniqueService service = test::open_service(SERVICE_STOP | SERVICE_QUERY_STATUS);
        if (!service) return false;
        SERVICE_STATUS status{};
        if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) return false;
    }
    if (!test::wait_for_service_state(SERVICE_STOPPED)) return false;
    return test::start_service() == DWORD{ERROR_SUCCESS} && service_serving();
}

DWORD service_pid() {
    const auto status = test::service_status();
    return status && status->dwCurrentState == SERVICE_RUNNING ? status->dwProcessId : 0;
}

// ---- The run ----

class Soak {
public:
    explicit Soak(Options o) : options_(std::move(o)) { dock_.folder = options_.folder; }

    int run();

private:
    bool step(unsigned n);
    bool open_panel(bool by_tray);
    bool close_panel();
    bool quick_menu(DockButton button, Pick pick);
    bool scan_from(DockButton button, unsigned ups);
    bool disconnect_from(unsigned ups);
    bool forget_from(const WifiPicture& picture, unsigned ups);
    bool out_of_step(const char* line);
    WifiPicture wifi_now() const { return wifi_picture(wifi_[wifi_at_], generation_, forgotten_); }
    bool context_menu(bool from_tray);
    void change_scenarios();
    bool sample_now(double minute);
    void print_sample(const Sample& s) const;

    // A problem that ends the run: the dock ended or stopped answering, the service would not run.
    bool stop(const std::string& why) {
        failure_ = why;
        return false;
    }

    Options options_;
    Dock dock_;
    Tally tally_;
    std::vector<Sample> samples_;
    std::vector<WifiScenario> wifi_ = wifi_scenarios();
    std::vector<Scenario> bluetooth_ = bluetooth_scenarios();
    std::size_t wifi_at_ = 0, bluetooth_at_ = 0;
    unsigned generation_ = 0;          // of the Wi-Fi scenario's profile names
    std::set<std::string> forgotten_;  // the profiles the dock had the stand-in delete
    unsigned forget_turn_ = 0;         // which line of "Forget a network" comes next
    unsigned wifi_pick_ = 0;           // which of wifi_picks comes next
    bool gui_counted_ = false;
    std::string failure_;
    FILE* csv_ = nullptr;
};

bool Soak::open_panel(bool by_tray) {
    if (dock_.open()) return true;
    if (by_tray) {
        // A left click on the tray icon summons the dock.
        PostMessageW(dock_.hwnd, MSG_TRAY, 1, WM_LBUTTONUP);
    } else {
        dock_.click_handle();
    }
    if (!eventually(5000, [&] { return dock_.open(); })) {
        ++tally_.misses;
        return true;
    }
    ++tally_.panel_opened;
    return true;
}

bool Soak::close_panel() {
    if (!dock_.open()) return true;
    dock_.click_handle();
    if (eventually(5000, [&] { return !dock_.open(); })) {
        ++tally_.panel_closed;
    } else {
        ++tally_.misses;
    }
    return true;
}

// The context menu, from a right click on the dock or on its tray icon, looked at and dismissed.
bool Soak::context_menu(bool from_tray) {
    SetCursorPos(300, 300);  // the menu opens here
    if (from_tray) {
        PostMessageW(dock_.hwnd, MSG_TRAY, 1, WM_RBUTTONUP);
    } else {
        PostMessageW(dock_.hwnd, WM_RBUTTONUP, 0, 0);
    }
    if (dock_.menu_up(3000)) {
        ++tally_.menus;
    } else {
        ++tally_.misses;
    }
    if (!dock_.dismiss()) return stop("the context menu did not close");
    return true;
}

// A quick menu from its button on the open panel, or from its message over the closed handle,
// looked at and dismissed, or one of its lines chosen: the scan line (and the menu that the
// finished scan brings back dismissed), "Disconnect" or a line of "Forget a network". The line is
// found by the keys that reach it in the menu the dock builds from what the stand-in answers now;
// a menu that has no such line is only looked at.
bool Soak::quick_menu(DockButton button, Pick pick) {
    const bool wifi = button == DockButton::wifi;
    const WifiPicture picture = wifi_now();
    const std::vector<QuickMenuItem> items = wifi ? wifi_menu(picture.list, false, picture.profiles)
                                                  : bluetooth_menu(BluetoothList{}, false);
    std::optional<unsigned> ups;
    if (pick == Pick::next) {
        // The Wi-Fi lines in turn, each time the first of them that this menu has, so that every
        // one of them is chosen within the first few rounds (a short run's warm-up) and then
        // again and again.
        pick = Pick::look;
        for (std::size_t i = 0; i < std::size(wifi_picks) && pick == Pick::look; ++i) {
            const Pick candidate = wifi_picks[(wifi_pick_ + i) % std::size(wifi_picks)];
            const std::optional<unsigned> found =
                candidate == Pick::scan         ? ups_to(items, false, wifi_command::scan)
                : candidate == Pick::disconnect ? ups_to(items, false, wifi_command::disconnect)
                                                : ups_to(items, true);
            if (found) {
                pick = candidate;
                wifi_pick_ += static_cast<unsigned>(i) + 1;
            }
        }
    }
    if (pick == Pick::scan && (wifi || bluetooth_[bluetooth_at_].scannable))
        ups = ups_to(items, false, wifi ? wifi_command::scan : bluetooth_command::scan);
    if (wifi && pick == Pick::disconnect) ups = ups_to(items, false, wifi_command::disconnect);
    if (wifi && pick == Pick::forget) ups = ups_to(items, true);
    if (!ups) pick = Pick::look;

    if (dock_.open()) {
        dock_.click(dock_.button(button));
    } else {
        PostMessageW(dock_.hwnd, wifi ? MSG_WIFI_MENU : MSG_BLUETOOTH_MENU, 0, 0);
    }
    SetCursorPos(pointer_rest.x, pointer_rest.y);  // no item under the pointer
    if (!dock_.menu_up(5000)) {
        ++tally_.misses;
        if (!dock_.dismiss()) return stop("a quick menu did not close");
        return true;
    }
    ++tally_.menus;
    switch (pick) {
        case Pick::look:
        case Pick::next:
            break;
        case Pick::scan:
            return scan_from(button, *ups);
        case Pick::disconnect:
            return disconnect_from(*ups);
        case Pick::forget:
            return forget_from(picture, *ups);
    }
    if (!dock_.dismiss()) return stop("a quick menu did not close");
    return true;
}

// A menu that was up and stayed up did not do what the chosen line does: the exerciser's picture
// of the menu no longer matches the dock's, and nothing it does from here on means anything.
bool Soak::out_of_step(const char* line) {
    dock_.dismiss();
    return stop(std::string("choosing ") + line +
                " had no effect: the menu's lines are not where the exerciser looks for them "
                "(tests/soak/soak.cpp follows the menus the dock builds in src/core)");
}

bool Soak::scan_from(DockButton button, unsigned ups) {
    const bool wifi = button == DockButton::wifi;
    const std::wstring log = wifi ? L"wlan.log" : L"bt.log";
    const std::string_view started = wifi ? "WlanScan " : "inquiry=1";
    const std::size_t before = count_of(dock_.log(log), started);
    dock_.choose(ups);
    if (!eventually(3000, [&] { return count_of(dock_.log(log), started) > before; }))
        return out_of_step(wifi ? "the Wi-Fi menu's scan line" : "the Bluetooth menu's scan line");
    ++tally_.scans;
    // The Wi-Fi scan waits four seconds for the system's scan, the Bluetooth one its inquiry;
    // then the menu comes back by itself with the fresh list.
    if (dock_.menu_up(20000)) ++tally_.menus;
    if (!dock_.dismiss()) return stop("the menu after a scan did not close");
    return true;
}

// "Disconnect": the stand-in refuses, and the dock says so in a message box, closed here.
bool Soak::disconnect_from(unsigned ups) {
    const std::size_t before = count_of(dock_.log(L"wlan.log"), "WlanDisconnect ");
    dock_.choose(ups);
    if (!eventually(5000,
                    [&] { return count_of(dock_.log(L"wlan.log"), "WlanDisconnect ") > before; }))
        return out_of_step("\"Disconnect\"");
    if (!dock_.close_box("Wi-Fi", 10000))
        return stop("the refused Disconnect showed no message box");
    ++tally_.boxes;
    ++tally_.disconnects;
    return true;
}

// A line of "Forget a network", each in turn: the dock asks first (OK), then the stand-in deletes
// the profile, which it lists no more.
bool Soak::forget_from(const WifiPicture& picture, unsigned ups) {
    const std::vector<std::uint32_t> ids =
        submenu_ids(wifi_menu(picture.list, false, picture.profiles));
    if (ids.empty()) return out_of_step("\"Forget a network\"");
    const unsigned downs = forget_turn_++ % static_cast<unsigned>(ids.size());
    const std::size_t before = count_of(dock_.log(L"wlan.log"), "WlanDeleteProfile ");
    dock_.choose(ups, downs);
    if (!dock_.close_box(forget_confirm_title, 5000))
        return out_of_step("a line of \"Forget a network\"");
    ++tally_.boxes;
    std::string deleted;
    if (!eventually(5000, [&] {
            const std::string text = dock_.log(L"wlan.log");
            if (count_of(text, "WlanDeleteProfile ") <= before) return false;
            const std::size_t at = text.rfind("WlanDeleteProfile ");
            deleted = text.substr(at, text.find('\n', at) - at);
            return true;
        }))
        return stop("the confirmed Forget did not ask the system to delete the profile");
    // "... -> 0 name=NAME": deleted; any other answer would come back in a message box.
    const std::size_t name_at = deleted.find(" name=");
    if (deleted.find(" -> 0 name=") != std::string::npos)
        forgotten_.insert(deleted.substr(name_at + 6));
    ++tally_.forgets;
    return true;
}

void Soak::change_scenarios() {
    wifi_at_ = (wifi_at_ + 1) % wifi_.size();
    bluetooth_at_ = (bluetooth_at_ + 1) % bluetooth_.size();
    ++generation_;
    test::write_file(dock_.file(L"wlan.scenario"),
                     wifi_scenario_text(wifi_[wifi_at_], generation_));
    test::write_file(dock_.file(L"bt.scenario"), bluetooth_[bluetooth_at_].text);
    ++tally_.scenarios;
}

// One action of the exerciser's round; false when the run must stop.
bool Soak::step(unsigned n) {
    const unsigned round = n / 10;
    switch (n % 10) {
        case 0:
            return open_panel(round % 2 == 1);
        case 1:
            return quick_menu(DockButton::wifi, Pick::next);
        case 2:
            return quick_menu(DockButton::bluetooth, round % 3 == 1 ? Pick::scan : Pick::look);
        case 3:
            return context_menu(false);
        case 4:
            return close_panel();
        case 5:
            return context_menu(round % 2 == 0);
        case 6:
            // The quick menus over the closed handle, as the context menu's lines open them.
            return quick_menu(round % 2 ? DockButton::wifi : DockButton::bluetooth, Pick::look);
        case 7:
            change_scenarios();
            return true;
        default:
            return true;  // the dock left alone for a while, its drive reports arriving
    }
}

void Soak::print_sample(const Sample& s) const {
    const auto gui = [&](std::int64_t v) -> std::string {
        return gui_counted_ ? std::to_string(v) : std::string("-");
    };
    const auto kib = [](std::int64_t bytes) { return static_cast<long long>(bytes / 1024); };
    say("%7.2f  %6lu %7lld %10lld %5s %5s %4lld   %6lu %7lld %10lld %5s %5s %4lld   %5u %5u %4u "
        "%6u\n",
        s.minute, static_cast<unsigned long>(s.dock.pid), static_cast<long long>(s.dock.handles),
        kib(s.dock.private_bytes), gui(s.dock.gdi).c_str(), gui(s.dock.user).c_str(),
        static_cast<long long>(s.dock.windows), static_cast<unsigned long>(s.service.pid),
        static_cast<long long>(s.service.handles), kib(s.service.private_bytes),
        gui(s.service.gdi).c_str(), gui(s.service.user).c_str(),
        static_cast<long long>(s.service.windows), tally_.menus, tally_.scans, tally_.restarts,
        tally_.calls);
}

bool Soak::sample_now(double minute) {
    Sample s;
    s.minute = minute;
    s.dock = read_process(dock_.process.handle.get(), dock_.process.pid);
    s.service = read_pid(service_pid());
    if (!s.dock.ok) return stop("the dock could not be sampled");
    if (!s.service.ok) return stop("the service could not be sampled");
    // The stand-ins' logs are counted and emptied, so that they stay small however long the run.
    for (const wchar_t* log : {L"wlan.log", L"bt.log"}) {
        tally_.calls += static_cast<unsigned>(count_of(dock_.log(log), "\n"));
        test::write_file(dock_.file(log), "");
    }
    // A dock with a window owns USER and GDI objects: no count at all means the system does not
    // count them.
    if (s.dock.gdi > 0 || s.dock.user > 0) gui_counted_ = true;
    samples_.push_back(s);
    print_sample(s);
    if (csv_) {
        std::fprintf(csv_, "%.3f", s.minute);
        for (const Reading* r : {&s.dock, &s.service}) {
            std::fprintf(csv_, ",%lu", static_cast<unsigned long>(r->pid));
            for (const Quantity& q : quantities)
                std::fprintf(csv_, ",%lld", static_cast<long long>(r->*q.field));
        }
        std::fprintf(csv_, "\n");
        std::fflush(csv_);
    }
    return true;
}

int Soak::run() {
    const double warmup =
        options_.warmup_minutes ? *options_.warmup_minutes : std::min(5.0, options_.minutes / 3);
    const ULONGLONG interval_ms = static_cast<ULONGLONG>(options_.interval_s * 1000);
    const ULONGLONG run_ms = static_cast<ULONGLONG>(options_.minutes * 60000);

    csv_ = _wfopen(options_.csv.c_str(), L"w");
    if (!csv_) {
        std::fwprintf(stderr, L"soak: cannot write %ls\n", options_.csv.c_str());
        return 2;
    }
    std::fprintf(csv_, "minute");
    for (const char* who : {"dock", "service"}) {
        std::fprintf(csv_, ",%s_pid", who);
        for (const Quantity& q : quantities)
            std::fprintf(csv_, ",%s_%s", who, q.column);
    }
    std::fprintf(csv_, "\n");

    test::NativeBthprops native;  // the dock takes the stand-in bthprops.cpl in system32
    test::write_file(dock_.file(L"wlan.scenario"), wifi_scenario_text(wifi_[0], generation_));
    test::write_file(dock_.file(L"bt.scenario"), bluetooth_[0].text);

    if (const DWORD e =
            test::install_service(L"\"" + dock_.file(L"brimlight_cpu_temp.exe") + L"\"");
        e != ERROR_SUCCESS) {
        say("soak: the service could not be installed (error %lu)\n",
            static_cast<unsigned long>(e));
        return 1;
    }
    if (test::start_service() != DWORD{ERROR_SUCCESS} || !service_serving()) {
        say("soak: the service did not start\n");
        test::remove_service();
        return 1;
    }
    if (!dock_.launch()) {
        say("soak: the dock did not show its window\n");
        test::remove_service();
        return 1;
    }

    // A few restarts a run, whatever its length: each one exercises the service's start and stop
    // and the dock's client meeting a missing pipe, and the longest-lived process is judged.
    const ULONGLONG planned = std::max<ULONGLONG>(1, run_ms / interval_ms);
    const unsigned restart_every = static_cast<unsigned>(std::max<ULONGLONG>(2, planned / 4));
    say("Soak: %.1f min, a sample every %.0f s, warm-up %.1f min; the service restarts after every "
        "%u samples.\n",
        options_.minutes, options_.interval_s, warmup, restart_every);
    say("Rule: for each process and quantity, baseline = the largest of the first %zu samples "
        "after the warm-up, end = the smallest of the last %zu; it fails when end - baseline > "
        "its margin:",
        judged_samples, judged_samples);
    for (const Quantity& q : quantities)
        say(" %s %lld%s%s", q.name, static_cast<long long>(q.margin), q.unit,
            &q == &quantities[std::size(quantities) - 1] ? ".\n" : ",");
    say("%7s  %-46s   %-46s   %s\n", "", "dock", "service", "done so far");
    say("%7s  %6s %7s %10s %5s %5s %4s   %6s %7s %10s %5s %5s %4s   %5s %5s %4s %6s\n", "minute",
        "pid", "handles", "privateKiB", "GDI", "USER", "wnd", "pid", "handles", "privateKiB", "GDI",
        "USER", "wnd", "menus", "scans", "rest", "calls");

    const ULONGLONG begun = GetTickCount64();
    bool going = sample_now(0);
    ULONGLONG next_sample = begun + interval_ms;
    unsigned taken = 0, n = 0;
    while (going) {
        const ULONGLONG now = GetTickCount64();
        if (now >= next_sample) {
            const double minute = static_cast<double>(now - begun) / 60000.0;
            if (!(going = sample_now(minute))) break;
            ++taken;
            if (next_sample - begun >= run_ms) break;
            next_sample += interval_ms;
            // The service restarts right after a sample, so that the next one finds its new
            // process settled.
            if (taken % restart_every == 0) {
                if (!restart_service()) {
                    going = stop("the service did not restart");
                    break;
                }
                ++tally_.restarts;
            }
            continue;
        }
        if (!dock_.alive()) {
            going = stop("the dock ended during the run");
            break;
        }
        if (!dock_.answers()) {
            going = stop("the dock stopped answering");
            break;
        }
        // A job that failed says why in a message box, which would hold the dock's thread.
        if (const HWND box = dock_.message_box()) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            eventually(3000, [&] { return !dock_.message_box(); });
            ++tally_.boxes;
        }
        if (!(going = step(n++))) break;
        // The actions are paced; the next sample is never late by more than a pause.
        const ULONGLONG after = GetTickCount64();
        if (after < next_sample)
            Sleep(static_cast<DWORD>(std::min<ULONGLONG>(2000, next_sample - after)));
    }

    if (dock_.menu()) dock_.dismiss();
    if (dock_.alive()) {
        PostMessageW(dock_.hwnd, WM_CLOSE, 0, 0);
        dock_.process.wait(test::dock_wait_ms);
    }
    test::remove_service();
    std::fclose(csv_);

    say("Done: panel opened %u times and closed %u times, %u menus shown and dismissed, %u scans, "
        "%u Disconnects refused, %u networks forgotten, %u scenario changes, %u service restarts, "
        "%u stand-in calls, %u message boxes closed; %u tries had no effect.\n",
        tally_.panel_opened, tally_.panel_closed, tally_.menus, tally_.scans, tally_.disconnects,
        tally_.forgets, tally_.scenarios, tally_.restarts, tally_.calls, tally_.boxes,
        tally_.misses);
    if (sources.handle_list) {
        say("GetProcessHandleCount answered 0 for live processes: the handle counts are the "
            "processes' entries in the system's handle list (SystemExtendedHandleInformation).\n");
    }
    if (sources.pagefile_usage) {
        say("GetProcessMemoryInfo left PrivateUsage at 0: private bytes are its PagefileUsage, the "
            "same commit charge on Windows (Wine counts the resident anonymous memory).\n");
    }
    if (!gui_counted_) {
        say("GetGuiResources answered 0 for both GDI and USER objects of the dock, which has a "
            "window: this system does not count them, so those columns show '-' and are not "
            "judged; the windows column (top-level and child windows) stands in for the USER "
            "objects that can be seen from outside.\n");
    }
    if (!failure_.empty()) {
        say("FAILED: %s.\n", failure_.c_str());
        return 1;
    }
    if (tally_.panel_opened == 0 || tally_.menus == 0) {
        say("FAILED: the exerciser never opened the panel or a menu; the run tested nothing.\n");
        return 1;
    }
    const Verdict verdict = judge(samples_, warmup, gui_counted_);
    for (const std::string& line : verdict.lines)
        say("  %s\n", line.c_str());
    say(verdict.failed ? "FAILED: growth beyond the margin.\n"
                       : "Passed: no growth beyond the margin.\n");
    return verdict.failed ? 1 : 0;
}

}  // namespace
}  // namespace brim::soak

int wmain(int argc, wchar_t** argv) {
    const std::optional<brim::soak::Options> options = brim::soak::parse(argc, argv);
    if (!options) return 2;
    brim::soak::Soak soak(*options);
    return soak.run();
}
