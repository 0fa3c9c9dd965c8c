// The dock for a keyboard and a screen reader, on a real dock window in this program: the tray
// icon selected with a key, Tab, Shift+Tab, Enter, Shift+F10 and Escape posted as the keyboard
// would deliver them, the focus ring on the screen; and the accessible tree read by a stand-in
// screen reader in a process of its own, against what the panel shows.
#include <gtest/gtest.h>

#include <oleacc.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "core/access.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "dock/access.hpp"
#include "dock/dock_state.hpp"
#include "dock/menu_items.hpp"
#include "dock/paint.hpp"
#include "dock/panel.hpp"
#include "dock/syscalls.hpp"
#include "dock/view.hpp"
#include "support/files.hpp"
#include "support/localdock.hpp"
#include "support/menus.hpp"
#include "support/pictures.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "win/win32.hpp"

namespace brim::test {
namespace {

// Shift held or let go for the keys this thread takes next, as the keyboard would leave it.
void hold_shift(bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// A key pressed on the dock, and the messages it leads to handled.
void press(HWND hwnd, UINT key, bool shift = false, UINT message = WM_KEYDOWN) {
    hold_shift(shift);
    PostMessageW(hwnd, message, key, 1);
    pump(0);
    hold_shift(false);
}

std::optional<std::size_t> focus(const LocalDock& dock) {
    return dock.state().focus;
}

// The name of the focused element, as a screen reader reads it; empty without a focus.
std::string focused_name(const LocalDock& dock) {
    const auto f = focus(dock);
    const auto tree = published_tree();
    return f && *f < tree.size() ? tree[*f].name : std::string{};
}

// Whether any pixel of the screen inside r has about this colour.
bool colour_near(const Rect& r, std::uint32_t rgb) {
    return brim::test::colour_near(r, rgb, 30);
}

// The top of the focus ring around the focused element, on the screen.
Rect ring_top(const LocalDock& dock) {
    const DockState& s = dock.state();
    const Element& e = published_tree()[*s.focus];
    const RingStep ring = focus_ring(e, s.scale);
    const auto x = static_cast<std::int32_t>(e.centre.x) + s.placement.window.left;
    const auto y = static_cast<std::int32_t>(e.centre.y - ring.radius) + s.placement.window.top;
    return {x - 3, y - 2, x + 3, y + 3};
}

TEST(Keyboard, TheTrayIconSelectedWithAKeyOpensThePanelAndTheKeysDriveIt) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    KillTimer(dock.hwnd, TIMER_REFRESH);  // the panel's gauges stay as they are
    SendMessageW(dock.hwnd, MSG_TRAY, 1, MAKELPARAM(NIN_KEYSELECT, 1));
    ASSERT_TRUE(dock.state().panel_open);
    const auto tree = published_tree();
    ASSERT_GE(tree.size(), 5u);
    const std::string first = tree[1].name;
    const std::string second = tree[2].name;
    EXPECT_EQ(focus(dock), 1u) << "the first gauge takes the focus";
    EXPECT_TRUE(dock.state().focus_visible);
    EXPECT_TRUE(colour_near(ring_top(dock), focus_colour)) << "the ring is on the screen";

    press(dock.hwnd, VK_TAB);
    EXPECT_EQ(focused_name(dock), second);
    press(dock.hwnd, VK_TAB, true);
    EXPECT_EQ(focused_name(dock), first);
    press(dock.hwnd, VK_TAB, true);
    EXPECT_EQ(focused_name(dock), "Menu") << "round from the first to the last";
    press(dock.hwnd, VK_LEFT);
    EXPECT_EQ(focused_name(dock), "Bluetooth");
    press(dock.hwnd, VK_RIGHT);
    EXPECT_EQ(focused_name(dock), "Menu");

    // Enter presses the focused button: its menu opens as from a click, and the focus is on the
    // button again after it.
    {
        MenuReader reader(dock.hwnd);
        press(dock.hwnd, VK_RETURN);
        EXPECT_FALSE(reader.take().items.empty()) << "the context menu opened";
    }
    pump(0);
    EXPECT_EQ(focused_name(dock), "Menu");
    // Shift+F10 and the menu key open the context menu from any element.
    press(dock.hwnd, VK_TAB);
    for (const auto& [key, shift, message] : {std::tuple{UINT{VK_F10}, true, UINT{WM_SYSKEYDOWN}},
                                              std::tuple{UINT{VK_APPS}, false, UINT{WM_KEYDOWN}}}) {
        MenuReader reader(dock.hwnd);
        press(dock.hwnd, key, shift, message);
        EXPECT_FALSE(reader.take().items.empty()) << "key " << key;
        pump(0);
    }
    press(dock.hwnd, VK_F10, false, WM_SYSKEYDOWN);  // F10 alone opens nothing
    EXPECT_EQ(focused_name(dock), first);

    // Escape: a pinned panel stays and loses its ring; an unpinned one closes.
    press(dock.hwnd, VK_ESCAPE);
    EXPECT_TRUE(dock.state().panel_open);
    EXPECT_FALSE(focus(dock).has_value());
    press(dock.hwnd, VK_TAB);
    EXPECT_EQ(focused_name(dock), first);
    dock.state().settings.pinned = false;
    press(dock.hwnd, VK_ESCAPE);
    EXPECT_FALSE(dock.state().panel_open);
    EXPECT_FALSE(focus(dock).has_value());
    press(dock.hwnd, VK_TAB);
    EXPECT_FALSE(focus(dock).has_value()) << "the closed dock takes no key";
}

TEST(Keyboard, APanelOpenedByTheMouseOrASecondStartShowsNoRingUntilAKey) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    KillTimer(dock.hwnd, TIMER_REFRESH);
    SendMessageW(dock.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(24, 24));
    SendMessageW(dock.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(24, 24));
    ASSERT_TRUE(dock.state().panel_open);
    EXPECT_FALSE(focus(dock).has_value());
    press(dock.hwnd, VK_TAB);
    EXPECT_EQ(focus(dock), 1u);
    EXPECT_TRUE(dock.state().focus_visible);
    EXPECT_TRUE(colour_near(ring_top(dock), focus_colour));
    press(dock.hwnd, VK_ESCAPE);
    EXPECT_FALSE(colour_near(ring_top(dock), focus_colour)) << "the ring goes with the focus";

    // A second start gives the first gauge the focus for a screen reader; the first key shows the
    // ring there rather than moving on.
    SendMessageW(dock.hwnd, MSG_SUMMON, 0, 0);
    EXPECT_EQ(focus(dock), 1u);
    EXPECT_FALSE(dock.state().focus_visible);
    press(dock.hwnd, VK_DOWN);
    EXPECT_EQ(focus(dock), 1u);
    EXPECT_TRUE(dock.state().focus_visible);
    press(dock.hwnd, VK_DOWN);
    EXPECT_EQ(focus(dock), 2u);
}

// One child of the accessible object as the stand-in screen reader printed it.
struct ReadElement {
    long role = 0;
    long state = 0;
    std::string name, value, description;
    Rect rect;  // on the screen
};

std::vector<ReadElement> parse_read(const std::string& text) {
    std::vector<ReadElement> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            f.push_back(line.substr(at, tab - at));
        f.push_back(line.substr(at));
        if (f.size() != 6) continue;
        ReadElement e{std::stol(f[0]), std::stol(f[1]), f[2], f[3], f[4], {}};
        long l = 0, t = 0, w = 0, h = 0;
        std::sscanf(f[5].c_str(), "%ld,%ld,%ld,%ld", &l, &t, &w, &h);
        e.rect = {static_cast<std::int32_t>(l), static_cast<std::int32_t>(t),
                  static_cast<std::int32_t>(l + w), static_cast<std::int32_t>(t + h)};
        out.push_back(std::move(e));
    }
    return out;
}

// The dock's tree as the stand-in screen reader reads it from its own process, while this thread
// answers the calls that reach the dock's window.
std::vector<ReadElement> read_from_another_process(HWND hwnd) {
    const std::wstring folder = fresh_folder(L"reader");
    const std::wstring out = folder + L"\\tree.txt";
    const auto reader = start(program_path(L"screen_reader.exe"),
                              std::to_wstring(reinterpret_cast<INT_PTR>(hwnd)), {}, out);
    if (!reader) return {};
    std::optional<DWORD> code;
    pump_until(20000, [&] { return (code = reader->wait(0)).has_value(); });
    EXPECT_EQ(code, 0u) << "the reader got the dock's object";
    return parse_read(read_file(out).value_or(""));
}

TEST(Accessible, AScreenReaderInAnotherProcessReadsWhatThePanelShows) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    KillTimer(dock.hwnd, TIMER_REFRESH);
    {
        // A gauge at critical and a Wi-Fi job running, so that levels and states are told.
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, true);
        use->metrics.cpu_load = 97.0;
        use->metrics.cpu_level.level = level_critical;
        use->busy = true;
        use->wifi_busy = true;
        use->busy_button = DockButton::wifi;
        paint(*use, true);
    }
    const DockState& s = dock.state();
    ASSERT_TRUE(s.frame_cache);
    const std::vector<Gauge>& shown = s.frame_cache->gauges;
    const std::vector<ReadElement> read = read_from_another_process(dock.hwnd);
    ASSERT_EQ(read.size(), 1 + shown.size() + 3);

    EXPECT_EQ(read[0].role, ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(read[0].name, "Brimlight");
    EXPECT_NE(read[0].description.find("CPU load"), std::string::npos) << read[0].description;
    EXPECT_NE(read[0].description.find("critical"), std::string::npos);
    const Rect& window = s.placement.window;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Gauge& g = shown[i];
        const ReadElement& e = read[1 + i];
        EXPECT_EQ(e.name, spoken_name(g.key, g.label)) << g.key;
        EXPECT_EQ(e.value, spoken_value(g)) << g.key;
        EXPECT_EQ(e.description.substr(0, level_word(g.level).size()), level_word(g.level))
            << g.key << ": " << e.description;
        // The value the panel draws is in what is read, digits and all.
        const std::string digits =
            g.value_text.substr(0, g.value_text.find_first_not_of("0123456789."));
        EXPECT_NE(e.value.find(digits), std::string::npos) << g.key;
        // The element's rectangle holds its ring's centre on the screen.
        const Grid grid{s.placement.rows, s.placement.cols, s.row_pitch};
        const PointF c = cell_centre(s.settings.flow, s.scale, grid, s.placement.panel,
                                     static_cast<std::int32_t>(i));
        const auto cx = static_cast<std::int32_t>(c.x) + window.left;
        const auto cy = static_cast<std::int32_t>(c.y) + window.top;
        EXPECT_TRUE(e.rect.left < cx && cx < e.rect.right && e.rect.top < cy && cy < e.rect.bottom)
            << g.key;
        EXPECT_TRUE(e.state & STATE_SYSTEM_FOCUSABLE);
    }
    EXPECT_EQ(read[1].description, "critical") << "the CPU gauge";
    const std::size_t b = 1 + shown.size();
    EXPECT_EQ(read[b].name, "Wi-Fi");
    EXPECT_EQ(read[b].description, "not connected, busy");
    EXPECT_TRUE(read[b].state & STATE_SYSTEM_BUSY);
    EXPECT_EQ(read[b + 1].name, "Bluetooth");
    EXPECT_EQ(read[b + 1].description, "not connected");
    EXPECT_FALSE(read[b + 1].state & STATE_SYSTEM_BUSY);
    EXPECT_EQ(read[b + 2].name, "Menu");
    for (std::size_t i = b; i < read.size(); ++i)
        EXPECT_EQ(read[i].role, ROLE_SYSTEM_PUSHBUTTON) << read[i].name;
}

// The events the dock raises for its client object, as a screen reader's hook takes them.
struct EventLog {
    struct Event {
        DWORD event;
        LONG child;
        friend bool operator==(const Event&, const Event&) = default;
    };
    static inline std::vector<Event> events;
    HWINEVENTHOOK hook = nullptr;
    explicit EventLog(HWND dock) {
        events.clear();
        window = dock;
        hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr, &take,
                               GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    ~EventLog() {
        if (hook) UnhookWinEvent(hook);
    }
    static void CALLBACK take(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                              DWORD) {
        if (hwnd == window && object == OBJID_CLIENT) events.push_back({event, child});
    }
    static inline HWND window = nullptr;
};

TEST(Accessible, OnlyTheElementsThatChangedRaiseEvents) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    KillTimer(dock.hwnd, TIMER_REFRESH);
    dock.open_panel();
    ASSERT_FALSE(read_from_another_process(dock.hwnd).empty()) << "a screen reader is there";
    EventLog log(dock.hwnd);
    ASSERT_NE(log.hook, nullptr);
    const auto change = [&](auto edit) {
        EventLog::events.clear();
        {
            SlotUse<DockState> use(state_slot());
            edit(*use);
            paint(*use, true);
        }
        pump(0);
        pump_until(200, [] { return !EventLog::events.empty(); });
        return EventLog::events;
    };
    using E = EventLog::Event;
    EXPECT_EQ(change([](DockState&) {}), std::vector<E>{}) << "nothing changed, nothing said";
    const auto cpu = [](DockState& s) {
        s.metrics.cpu_load = s.metrics.cpu_load.value_or(0) > 50 ? 10.0 : 60.0;
    };
    EXPECT_EQ(change(cpu), (std::vector<E>{{EVENT_OBJECT_VALUECHANGE, 2}}));
    const auto critical = [](DockState& s) { s.metrics.cpu_level.level = level_critical; };
    const auto busy = [](DockState& s) {
        s.busy = s.bluetooth_busy = true;
        s.busy_button = DockButton::bluetooth;
    };
    EXPECT_EQ(change(critical), (std::vector<E>{{EVENT_OBJECT_DESCRIPTIONCHANGE, 1},
                                                {EVENT_OBJECT_DESCRIPTIONCHANGE, 2}}))
        << "the CPU gauge and the handle, whose worst level it is";
    const std::size_t bluetooth = published_tree().size() - 1;  // Wi-Fi, Bluetooth, Menu
    EXPECT_EQ(change(busy), (std::vector<E>{{EVENT_OBJECT_DESCRIPTIONCHANGE, LONG(bluetooth)},
                                            {EVENT_OBJECT_STATECHANGE, LONG(bluetooth)}}));
    const auto closed = [](DockState& s) { set_panel_open(s, false); };
    const auto reordered = change(closed);
    ASSERT_FALSE(reordered.empty());
    EXPECT_EQ(reordered.front(), (E{EVENT_OBJECT_REORDER, CHILDID_SELF}));
}

// High contrast on, as the system would report it, for the life of this object: Wine keeps no
// such switch, so the dock's query is answered here.
struct HighContrast {
    HighContrast() { syscalls().system_parameters_info = &answer; }
    ~HighContrast() { syscalls().system_parameters_info = Syscalls{}.system_parameters_info; }
    HighContrast(const HighContrast&) = delete;
    HighContrast& operator=(const HighContrast&) = delete;
    static BOOL WINAPI answer(UINT action, UINT size, void* data, UINT flags) {
        if (action != SPI_GETHIGHCONTRAST)
            return Syscalls{}.system_parameters_info(action, size, data, flags);
        static_cast<HIGHCONTRASTW*>(data)->dwFlags = HCF_HIGHCONTRASTON;
        return TRUE;
    }
};

std::uint32_t rgb_of(int index) {
    const COLORREF c = GetSysColor(index);
    return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

TEST(HighContrast, SwitchingTheModeRepaintsThePanelInTheSystemsColoursAndBack) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    KillTimer(dock.hwnd, TIMER_REFRESH);
    dock.open_panel();
    const Rect window = dock.state().placement.window;
    const Rect& p = dock.state().placement.panel;
    // A spot of bare panel: in the header, beside the icon.
    const Rect spot{window.left + p.left + 6, window.top + p.top + 40, window.left + p.left + 10,
                    window.top + p.top + 44};
    ASSERT_TRUE(colour_near(spot, panel_colour));
    {
        const HighContrast mode;
        SendMessageW(dock.hwnd, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        EXPECT_TRUE(dock.state().high_contrast.has_value());
        EXPECT_TRUE(colour_near(spot, rgb_of(COLOR_WINDOW))) << "the theme's window colour";
        EXPECT_FALSE(colour_near(spot, panel_colour));
    }
    SendMessageW(dock.hwnd, WM_THEMECHANGED, 0, 0);
    EXPECT_FALSE(dock.state().high_contrast.has_value());
    EXPECT_TRUE(colour_near(spot, panel_colour)) << "the dock's own colours again";
}

TEST(HighContrast, QuickMenuItemsTakeTheThemesColoursAndKeepTheirCheck) {
    const HighContrast mode;
    const struct {
        UINT state;
        bool marked;
        int background;
    } cases[] = {{0, false, COLOR_WINDOW},
                 {0, true, COLOR_WINDOW},
                 {ODS_SELECTED, false, COLOR_HIGHLIGHT},
                 {ODS_SELECTED, true, COLOR_HIGHLIGHT}};
    for (const auto& c : cases) {
        DibCanvas canvas(200, 30);
        ASSERT_TRUE(canvas);
        draw_menu_item(nullptr, MenuItemLook{"Home network", c.marked}, c.state, canvas.dc(),
                       RECT{0, 0, 200, 30});
        GdiFlush();
        const auto at = [&](int x, int y) { return canvas.bits[y * 200 + x] & 0xFFFFFF; };
        EXPECT_EQ(at(199, 29), rgb_of(c.background)) << c.state << " " << c.marked;
        // A marked item shows its check glyph, in the text's colour, not the accent's.
        const Rect glyph = menu_glyph_box(96, Rect{0, 0, 200, 30});
        int inked = 0;
        for (int y = glyph.top; y < glyph.bottom; ++y) {
            for (int x = glyph.left; x < glyph.right; ++x) {
                if (at(x, y) != rgb_of(c.background)) ++inked;
                EXPECT_NE(at(x, y), 0x3B82F6u);
            }
        }
        EXPECT_EQ(inked > 0, c.marked) << c.state << " " << c.marked;
    }
}

}  // namespace
}  // namespace brim::test
