// The in-process dock while the system refuses it something: a frame section, a memory context,
// a font, the tray icon, the drive worker's thread, the autostart value, or one reading. Each time
// the dock must keep running and answering its messages, show no value rather than a wrong one,
// let go of whatever it had made before the failure, and work again once the system gives.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dock/autostart.hpp"
#include "support/allocations.hpp"
#include "dock/bluetooth.hpp"
#include "core/bluetooth.hpp"
#include "core/context_menu.hpp"
#include "core/gauges.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/wifi.hpp"
#include "core/worker.hpp"
#include "support/failing_syscalls.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "support/pictures.hpp"
#include "support/localdock.hpp"
#include "dock/mailbox.hpp"
#include "dock/drives.hpp"
#include "dock/metrics.hpp"
#include "dock/menu_items.hpp"
#include "dock/paint.hpp"
#include "dock/quick_jobs.hpp"
#include "dock/tray.hpp"
#include "dock/context_menu.hpp"
#include "dock/dock_state.hpp"
#include "dock/panel.hpp"
#include "dock/wifi.hpp"

namespace brim::test {
namespace {

// If GetWindowRect fails, the rectangle stays at zero, so a destroyed window compares as an empty
// one at 0,0 and not as leftover stack contents.
Rect window_rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return Rect{r.left, r.top, r.right, r.bottom};
}

// The window procedure's refresh timer, as the system delivers it; handled when it returns 0.
LRESULT timer_tick(HWND hwnd) {
    // SendMessageW comes back only after the window procedure has handled the tick, so a caller
    // can check the drawn frame on its next line without waiting for a real timer.
    return SendMessageW(hwnd, WM_TIMER, TIMER_REFRESH, 0);
}

// What the last drawn frame showed.
const std::vector<Gauge>& drawn(const LocalDock& dock) {
    // The result is a reference, so the case with no cached frame needs an empty list that
    // outlives the call. Otherwise it points into the frame cache, so ask again after a refresh
    // instead of holding on to it.
    static const std::vector<Gauge> none;
    const auto& cache = dock.state().frame_cache;
    return cache ? cache->gauges : none;
}

// A text shorter than the prefix is simply unequal: substr cuts the length to what is there and
// cannot throw from position 0.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// ---- Readers that can be made to fail one by one ----

// Every reader gives the same plausible reading on every call, unless it is made to fail: then it
// returns what the system's reader returns when the system has no answer.
struct SteadyReaders {
    // The enumerators index the failing array, and reader_count sizes it, so it has to stay last.
    enum Reader {
        cpu_load,
        memory,
        bluetooth,
        wifi,
        thermal,
        gpu_load,
        gpu_reader,
        cpu_temp,
        gpu_temp,
        gpu_fan,
        network,
        battery,
        reader_count
    };
    // All false at the start. The lambdas look at their flag on each call, so a test can flip one
    // in the middle of a run without installing the readers again.
    std::array<bool, reader_count> failing{};
    int opened = 0;  // GPU load readers handed out
    int closed = 0;
    MetricReaders readers;

    // T comes from the value passed, so 31.0 gives an optional double and a Battery an optional
    // Battery. Empty means that there is no reading, which is different from a reading of zero.
    template <typename T>
    std::optional<T> unless(Reader r, T value) const {
        if (failing[r]) return std::nullopt;
        return value;
    }

    // The lambdas capture this object's address, so a copy would go on reading the flags and
    // raising the counts of the original. Inside them a bare name such as cpu_load is the
    // enumerator, not the member of readers being assigned.
    SteadyReaders() {
        readers.cpu_load = [this](CpuSampler&) { return unless(cpu_load, 31.0); };
        // The ull suffix is needed: 4 << 30 is 4,294,967,296, one more than a 32-bit unsigned
        // integer holds.
        readers.memory = [this] { return unless(memory, MemoryUse{4ull << 30, 16ull << 30}); };
        // This reader and the Wi-Fi one return a plain bool with no way to say "unknown", so a
        // failure looks the same as not being connected. The test therefore expects the idle glyph
        // colour for them and not a dash.
        readers.bluetooth_connected = [this] { return !failing[bluetooth]; };
        readers.wifi_connected = [this] { return !failing[wifi]; };
        // 313.15 K is 40 degrees Celsius.
        readers.thermal_kelvin = [this](CounterReader&) { return unless(thermal, 313.15); };
        readers.gpu_load_sum = [this](CounterReader&) { return unless(gpu_load, 22.0); };
        // One reply carries both the temperature and the fan list, so a single failure takes away
        // the cpu_temp and fan0 gauges together. Unlike the optional readers, this one also
        // returns an error code, which is 0 on success.
        readers.cpu_temp = [this] {
            if (failing[cpu_temp]) return CpuTempQuery{std::nullopt, ERROR_FILE_NOT_FOUND};
            return CpuTempQuery{CpuTempReply{48.0, {FanReading{0, 1200}}}, 0};
        };
        readers.gpu_temp = [this](GpuVendor&) { return unless(gpu_temp, 55.0); };
        readers.gpu_fan_text = [this](GpuVendor&) { return unless(gpu_fan, std::string("35%")); };
        readers.net_rate = [this](NetSampler&, std::uint64_t) {
            return unless(network, NetRate{2048.0, 1024.0});
        };
        readers.battery = [this] { return unless(battery, Battery{77, false}); };
        // The return type is spelled out because the two branches return different types, which a
        // lambda cannot deduce. A refused opening is not counted, so opened can be compared
        // directly with the number of calls to close_reader.
        readers.open_gpu_load_reader = [this]() -> std::optional<CounterReader> {
            if (failing[gpu_reader]) return std::nullopt;
            ++opened;
            return CounterReader{};
        };
        readers.close_reader = [this](CounterReader&) { ++closed; };
    }
};

// The dock's state reads with these readers from now on, with a GPU vendor library and a thermal
// zone reader in place so that their gauges are shown. Neither stands for anything of the system,
// so nothing else may read through them.
void use_readers(const LocalDock& dock, SteadyReaders& steady) {
    DockState& s = dock.state();
    // Only the address is kept, so steady has to be alive at each later refresh of this dock.
    s.readers = &steady.readers;
    s.metrics.gpu_vendor.library = NvmlLibrary{};
    // Filled only when empty, so a reader already in the state is not overwritten.
    if (!s.metrics.thermal_reader) s.metrics.thermal_reader = CounterReader{};
}

// Every reading due at once, read and drawn through the window procedure's timer.
void refresh_everything(const LocalDock& dock) {
    {
        MetricsSnapshot& m = dock.state().metrics;
        // A last reading at time 0 looks as old as the clock itself, which makes the next one due.
        // The CPU temperature keeps an optional time instead, and emptying it means that no try
        // has been made yet.
        m.last_slow_ms = 0;
        m.last_gpu_ms = 0;
        m.last_battery_ms = 0;
        m.last_cpu_temp_try_ms.reset();
    }
    EXPECT_EQ(timer_tick(dock.hwnd), 0);
}

// The panel closed and opened again (so that the GPU load reader is opened anew), then every
// reading taken.
void reopen_and_refresh(const LocalDock& dock) {
    {
        // The use of the slot ends with this block, before the timer message below makes the
        // window procedure work on the same state.
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, false);
        set_panel_open(*use, true);
    }
    refresh_everything(dock);
}

// The colour the scene gives a dock button's glyph.
std::optional<std::uint32_t> glyph_colour(const Scene& scene, std::string_view glyph) {
    // The first text step whose whole text is the glyph decides. A button missing from the scene
    // gives an empty result, which equals neither expected colour, so its absence fails the check
    // too.
    for (const SceneStep& step : scene.steps) {
        if (const auto* t = std::get_if<TextStep>(&step); t && t->text == glyph) return t->colour;
    }
    return std::nullopt;
}

// These two glyphs also stand in the keys column of the reader table. They match no gauge key, so
// one look-up serves both gauges and buttons.
constexpr std::string_view bluetooth_glyph = "\uE702";
constexpr std::string_view wifi_glyph = "\uE701";
// Written as red, green, blue: 3B, 82, F6 is a blue, while the idle 9A, 9A, A2 is nearly an even
// grey.
constexpr std::uint32_t connected_glyph = 0x3B82F6;
constexpr std::uint32_t idle_glyph = 0x9A9AA2;

bool shows_a_value(const Gauge& g) {
    return g.value_text != absent_text && g.value_text != waiting_text;
}

// Each case builds a fresh dock and goes through three stages: all readers answering, one failing,
// and that one answering again. The first stage shows that a gauge missing in the second is due to
// the failure and was not absent from the start.
TEST(Faults, EachReaderFailingBlanksOnlyItsOwnGaugesAndTheOthersKeepTheirValues) {
    // How a gauge looks without its reading: a dash, the waiting mark of an open reader, or gone.
    enum class Shows { dash, waiting, gone, idle_glyph };
    using R = SteadyReaders::Reader;
    // The two GPU load rows differ on purpose. With gpu_load the reader opens but yields nothing,
    // so the gauge waits; with gpu_reader there is no reader at all, so it shows a dash. The
    // second is met only when the panel opens, which is why the panel is reopened after the flag
    // is set.
    const struct {
        R reader;
        std::vector<std::string_view> keys;  // the gauges it feeds, or the button glyph it colours
        Shows shows;
    } cases[] = {
        {R::cpu_load, {"cpu"}, Shows::dash},
        {R::memory, {"ram"}, Shows::dash},
        {R::thermal, {"board_temp"}, Shows::dash},
        {R::gpu_load, {"gpu"}, Shows::waiting},
        {R::gpu_reader, {"gpu"}, Shows::dash},
        {R::cpu_temp, {"cpu_temp", "fan0"}, Shows::gone},
        {R::gpu_temp, {"gpu_temp"}, Shows::waiting},
        {R::gpu_fan, {"gpu_fan"}, Shows::gone},
        {R::network, {"net_down", "net_up"}, Shows::waiting},
        {R::battery, {"battery"}, Shows::gone},
        {R::bluetooth, {bluetooth_glyph}, Shows::idle_glyph},
        {R::wifi, {wifi_glyph}, Shows::idle_glyph},
    };
    // The order counts: the comparison of the two vectors below fails for a gauge that moved as
    // well as for one missing or extra.
    const std::vector<std::string_view> every_gauge{"cpu",     "ram",      "gpu",      "gpu_temp",
                                                    "gpu_fan", "fan0",     "cpu_temp", "board_temp",
                                                    "battery", "net_down", "net_up"};

    for (const auto& c : cases) {
        SCOPED_TRACE("reader " + std::to_string(c.reader));
        LocalDock dock(pinned_at(900, 500));
        ASSERT_NE(dock.hwnd, nullptr);
        SteadyReaders steady;
        use_readers(dock, steady);
        dock.open_panel();
        refresh_everything(dock);
        const auto fed = [&](std::string_view key) {
            return std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end();
        };

        // With every reader answering, every gauge shows its value and both buttons are blue.
        std::vector<std::string_view> keys;
        for (const Gauge& g : drawn(dock)) {
            keys.push_back(g.key);
            EXPECT_TRUE(shows_a_value(g)) << g.key << " shows " << g.value_text;
        }
        ASSERT_EQ(keys, every_gauge);
        EXPECT_EQ(glyph_colour(dock.state().scene, bluetooth_glyph), connected_glyph);
        EXPECT_EQ(glyph_colour(dock.state().scene, wifi_glyph), connected_glyph);
        // Counted after the first full refresh, so that whatever is opened on first use is already
        // in the baseline and does not look like a leak.
        const std::size_t handles = open_handles();

        steady.failing[c.reader] = true;
        reopen_and_refresh(dock);
        ASSERT_TRUE(IsWindow(dock.hwnd));
        EXPECT_EQ(window_rect(dock.hwnd), dock.state().placement.window) << "the frame is drawn";

        for (std::string_view key : every_gauge) {
            const std::vector<Gauge>& gauges = drawn(dock);
            const auto g = std::find_if(gauges.begin(), gauges.end(),
                                        [&](const Gauge& x) { return x.key == key; });
            SCOPED_TRACE(std::string(key));
            // In the Bluetooth and Wi-Fi cases no gauge is fed by the failing reader, so all
            // eleven must keep their values. Only the dash and waiting cases get as far as the
            // text comparison at the end of the loop.
            if (!fed(key)) {
                ASSERT_NE(g, gauges.end()) << "another reader's gauge stays";
                EXPECT_TRUE(shows_a_value(*g)) << g->value_text;
                continue;
            }
            if (c.shows == Shows::gone) {
                EXPECT_EQ(g, gauges.end()) << "shown without its reading";
                continue;
            }
            ASSERT_NE(g, gauges.end());
            EXPECT_EQ(g->value_text, c.shows == Shows::dash ? absent_text : waiting_text);
            EXPECT_FALSE(g->has_bar) << "no arc without a reading";
            EXPECT_TRUE(g->level == level_none || g->level == level_neutral)
                << "no level colour without a reading";
        }
        // Both glyphs are checked in all twelve cases, so a failing gauge reader that changed a
        // button's colour would be caught as well.
        for (std::string_view glyph : {bluetooth_glyph, wifi_glyph}) {
            EXPECT_EQ(glyph_colour(dock.state().scene, glyph),
                      fed(glyph) ? idle_glyph : connected_glyph)
                << (glyph == wifi_glyph ? "Wi-Fi" : "Bluetooth");
        }

        // Once it answers again, its gauges have their values back.
        steady.failing[c.reader] = false;
        reopen_and_refresh(dock);
        for (const Gauge& g : drawn(dock))
            EXPECT_TRUE(shows_a_value(g)) << g.key << " shows " << g.value_text;

        {
            // Closing the panel lets go of the GPU load reader that is still open; without this,
            // opened would be ahead of closed.
            SlotUse<DockState> use(state_slot());
            set_panel_open(*use, false);
        }
        EXPECT_EQ(steady.opened, steady.closed) << "every GPU load reader opened was closed";
        EXPECT_EQ(open_handles(), handles);
    }
}

// ---- The frame ----

TEST(Faults, AFrameThatCannotBeMadeLeavesNothingBehindAndTheNextPaintDrawsIt) {
    const struct {
        const char* name;
        bool context_fails;  // else the section fails
    } cases[] = {{"no memory context", true}, {"no bitmap section", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both replacements are in place before the dock exists, so the objects of its closed
        // frame are recorded too and can be looked for after the failure.
        Replaced<&Syscalls::create_compatible_dc> contexts(never_fails);
        Replaced<&Syscalls::create_dib_section> sections(never_fails);
        LocalDock dock(pinned_at(900, 500));
        ASSERT_NE(dock.hwnd, nullptr);
        SteadyReaders steady;
        use_readers(dock, steady);
        const Rect closed = window_rect(dock.hwnd);
        ASSERT_EQ(closed, dock.state().placement.window) << "the closed dock is drawn";
        const std::size_t handles = open_handles();

        if (c.context_fails) {
            // The empty plan refuses calls until another plan is set, so the timer tick that
            // follows the opening fails to paint as well.
            contexts.plan({});
        } else {
            sections.plan({});
        }
        dock.open_panel();  // a new size: every paint of it fails
        EXPECT_EQ(timer_tick(dock.hwnd), 0) << "the dock goes on handling its messages";
        ASSERT_TRUE(IsWindow(dock.hwnd));
        // A sum, because only one of the two calls is made to fail in a case and the other count
        // stays at 0.
        EXPECT_GT(contexts.failed() + sections.failed(), 0);
        EXPECT_EQ(window_rect(dock.hwnd), closed) << "the window keeps the image it had";
        EXPECT_EQ(dock.state().surface.dc(), nullptr);
        EXPECT_EQ(gdi_objects_left(contexts.made()), std::vector<void*>{})
            << "no memory context is left over";
        EXPECT_EQ(gdi_objects_left(sections.made()), std::vector<void*>{})
            << "no section is left over, the closed frame's among them";
        EXPECT_EQ(open_handles(), handles);

        // The system gives again: the next paint draws, though nothing it shows has changed.
        contexts.plan(never_fails);
        sections.plan(never_fails);
        EXPECT_EQ(timer_tick(dock.hwnd), 0);
        EXPECT_EQ(window_rect(dock.hwnd), dock.state().placement.window) << "the open panel";
        // Without this, a placement still at the closed size would satisfy the line above even
        // though the panel was never drawn.
        EXPECT_NE(window_rect(dock.hwnd), closed);
        const HDC dc = dock.state().surface.dc();
        ASSERT_NE(dc, nullptr);
        // The surface may keep exactly two objects: its memory context and the bitmap selected
        // into it. Anything else ever made through the two calls must be gone, including what the
        // first paints made.
        const std::vector<void*> kept{dc, GetCurrentObject(dc, OBJ_BITMAP)};
        EXPECT_EQ(gdi_objects_left(contexts.made(), kept), std::vector<void*>{});
        EXPECT_EQ(gdi_objects_left(sections.made(), kept), std::vector<void*>{});
    }
}

// ---- Fonts ----

TEST(Faults, FontsThatCannotBeMadeLeaveTheOthersAndComeBackWithTheNextSet) {
    const struct {
        const char* name;
        CallPlan plan;  // over the set's four fonts: value, label, detail, glyphs
    } cases[] = {{"the value font", {0, 1}},
                 {"the label font", {1, 1}},
                 {"the detail font", {2, 1}},
                 {"the glyph font", {3, 1}},
                 {"every font", {0, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the dock's block, so the list of fonts made can still be read once the
        // dock has been destroyed.
        Replaced<&Syscalls::create_font> fonts(c.plan);
        {
            LocalDock dock(pinned_at(900, 500));
            ASSERT_NE(dock.hwnd, nullptr);
            // The handles are listed in the order the fonts are created, so index i is also the
            // number of the call in the plan. They are plain copies that own nothing, which lets
            // the first set be compared after its fonts are gone.
            const auto set = [&] {
                const PaintResources& r = dock.state().paint;
                return std::array<HFONT, 4>{r.value_font.get(), r.label_font.get(),
                                            r.detail_font.get(), r.icon_font.get()};
            };
            const std::array<HFONT, 4> first = set();
            for (int i = 0; i < 4; ++i) {
                // With the plan {2, 1}, fonts 0 and 1 pass, font 2 fails because 2 - 2 is less
                // than 1, and font 3 passes because 3 - 2 is not.
                const bool failed = i >= c.plan.pass && i - c.plan.pass < c.plan.fail;
                EXPECT_EQ(first[i] == nullptr, failed) << "font " << i;
            }
            EXPECT_EQ(window_rect(dock.hwnd), dock.state().placement.window) << "drawn closed";
            dock.open_panel();
            EXPECT_EQ(window_rect(dock.hwnd), dock.state().placement.window) << "drawn open";
            EXPECT_NE(dock.state().surface.dc(), nullptr);

            // The next set, at another scale, has all four; the first set is gone.
            fonts.plan(never_fails);
            // A changed scale is what makes the relayout build new fonts, so the plan has to be
            // lifted before this.
            dock.state().scale = 2.0f;
            SendMessageW(dock.hwnd, MSG_RELAYOUT, 0, 0);
            const std::array<HFONT, 4> next = set();
            for (HFONT f : next)
                EXPECT_NE(f, nullptr);
            EXPECT_EQ(gdi_objects_left(fonts.made(), {next.begin(), next.end()}),
                      std::vector<void*>{});
        }
        EXPECT_EQ(gdi_objects_left(fonts.made()), std::vector<void*>{}) << "after the dock";
    }
}

TEST(Faults, MenuItemsWithoutTheirFontsStillMeasureAndDrawTheirText) {
    const struct {
        const char* name;
        CallPlan plan;  // over an item's fonts: the text's, then (drawing only) the glyph's
    } cases[] = {{"no text font", {0, 1}}, {"no glyph font", {1, 1}}, {"no font", {0, 2}}};
    const MenuItemLook item{"Home network", true};
    // The size of an item whose text measures 0 by 0, that is, its margins alone. A width above
    // this proves that the text itself was measured.
    const ItemSize empty = menu_item_size(96, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replaced<&Syscalls::create_font> fonts(c.plan);
        const SIZE size = measure_menu_item(nullptr, item);
        EXPECT_GT(size.cx, empty.width) << "the text is measured in the context's own font";
        EXPECT_GE(size.cy, empty.height);

        // The plan starts over because measuring has already used up a call. With {1, 1},
        // measuring passes with its single font, and the refusal falls on the second font of the
        // drawing, the glyph's.
        fonts.plan(c.plan);
        DibCanvas canvas(200, 30);
        ASSERT_TRUE(canvas);
        // Drawing must select this font back in: the context would otherwise be left with the
        // item's own font, and GDI does not delete a font that is still selected.
        const HGDIOBJ font_before = GetCurrentObject(canvas.dc(), OBJ_FONT);
        draw_menu_item(nullptr, item, ODS_SELECTED, canvas.dc(), RECT{0, 0, 200, 30});
        // GDI may hold drawing calls in a batch, so they have to be flushed before the bitmap's
        // memory is read directly.
        GdiFlush();
        // Index 199 is the last pixel of the first row, clear of the text. The mask drops the top
        // byte, which carries no colour.
        EXPECT_EQ(canvas.bits[199] & 0xFFFFFF, 0x111113u) << "the selected background";
        const Rect text = menu_text_box(96, Rect{0, 0, 200, 30});
        int inked = 0;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x)
                if ((canvas.bits[y * 200 + x] & 0xFFFFFF) != 0x111113u) ++inked;
        EXPECT_GT(inked, 0) << "the label is drawn";
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), font_before) << "the context restored";
        EXPECT_GT(fonts.failed(), 0);
        EXPECT_EQ(gdi_objects_left(fonts.made()), std::vector<void*>{});
    }
}

// ---- The tray icon ----

bool icon_exists(HICON icon) {
    // GetIconInfo fails for a destroyed icon, which is the test used here. On success it hands out
    // new bitmaps that the caller must delete; the colour one is null for a black and white icon.
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return true;
}

TEST(Faults, ATrayIconThatCannotBeAddedIsAddedWhenTheTaskbarComesBack) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    const std::size_t handles = open_handles();
    // Built without a plan, the replacement refuses the call. The watcher still sees refused
    // calls, so the icon handle of the failed NIM_ADD is recorded too.
    Replaced<&Syscalls::shell_notify_icon> shell;
    std::vector<HICON> icons;
    shell.watch([&](DWORD message, PNOTIFYICONDATAW nid) {
        if (message == NIM_ADD && nid) icons.push_back(nid->hIcon);
    });

    tray_icon(dock.hwnd, true);
    EXPECT_EQ(shell.failed(), 1);
    EXPECT_FALSE(tray_icon_present(dock.hwnd));
    ASSERT_EQ(icons.size(), 1u);
    ASSERT_NE(icons[0], nullptr);
    EXPECT_FALSE(icon_exists(icons[0])) << "the image loaded for the shell is destroyed";
    EXPECT_EQ(timer_tick(dock.hwnd), 0) << "the dock runs on without its icon";

    shell.plan(never_fails);
    // The shell broadcasts this registered message when it creates its taskbar. Registering the
    // same string gives the same number, so the dock takes this one for the real thing.
    SendMessageW(dock.hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(eventually(3000, [&] { return tray_icon_present(dock.hwnd); }));
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_FALSE(icon_exists(icons[1])) << "the shell keeps a copy of its own";

    tray_icon(dock.hwnd, false);
    EXPECT_FALSE(tray_icon_present(dock.hwnd));
    EXPECT_EQ(open_handles(), handles);
}

// ---- The drive worker ----

bool shows_drives(const LocalDock& dock) {
    const std::vector<Gauge>& gauges = drawn(dock);
    return std::any_of(gauges.begin(), gauges.end(),
                       [](const Gauge& g) { return starts_with(g.key, "disk_"); });
}

TEST(Faults, ADriveWorkerThatCannotStartLeavesTheDockRunningWithoutDriveGauges) {
    // Without a fixed drive, the checks for missing drive gauges would pass for the wrong reason
    // and the later worker would have nothing to report.
    ASSERT_FALSE(read_drive_space().empty()) << "Wine has a fixed drive for the worker to report";
    // Kept outside the dock's block because the worker ends only after the window is gone; waiting
    // for it inside the block would run into the timeout.
    UniqueHandle worker;
    {
        LocalDock dock(pinned_at(900, 500));
        ASSERT_NE(dock.hwnd, nullptr);
        SteadyReaders steady;
        use_readers(dock, steady);
        dock.open_panel();
        const std::size_t handles = open_handles();
        Replaced<&Syscalls::create_thread> threads;
        void* handed = nullptr;
        threads.watch([&](auto, auto, auto, void* parameter, auto, auto) { handed = parameter; });

        // The allocator may hand out an address again, so frees from before this point must not
        // count for the new record.
        forget_freed();
        EXPECT_FALSE(start_drive_worker(dock.hwnd, 50));
        ASSERT_NE(handed, nullptr);
        EXPECT_TRUE(was_freed(handed)) << "the record the thread would have owned";
        EXPECT_EQ(open_handles(), handles);
        // Gives a worker that had started after all the time to report, before the checks that
        // nothing arrived: not in the state, not waiting in the mailbox, not in the frame.
        pump(200);
        EXPECT_EQ(timer_tick(dock.hwnd), 0) << "the dock goes on handling its messages";
        EXPECT_TRUE(dock.state().metrics.drives.empty());
        EXPECT_TRUE(drive_reports().empty());
        EXPECT_FALSE(shows_drives(dock));
        EXPECT_FALSE(drawn(dock).empty()) << "the other gauges are drawn";

        threads.lift();
        worker = start_drive_worker(dock.hwnd, 50);
        ASSERT_TRUE(worker);
        // The messages have to be pumped while waiting, since a report reaches the gauges through
        // the dock's window.
        EXPECT_TRUE(pump_until(10000, [&] { return shows_drives(dock); }))
            << "a worker started later reports";
    }
    EXPECT_EQ(WaitForSingleObject(worker.get(), 10000), WAIT_OBJECT_0)
        << "the worker ends with the window";
}

// The quick menus' jobs whose thread cannot start: each ends at once as one failed result of its
// button that says why, and the record the thread would have owned is freed.
TEST(Faults, AQuickMenuJobWhoseThreadCannotStartEndsAsOneFailedResult) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // whatever a job needs is built inside them.
        void (*start)(HWND);
        DockButton source;
        std::string text;
        bool owns_record;  // the thread would have been handed a record of its own
    } cases[] = {
        {"Wi-Fi scan",
         [](HWND w) {
             start_quick_job(w, {WifiJob::Kind::scan, {}, std::nullopt});
         },
         result_source::wifi, scan_not_started_text(ERROR_NOT_ENOUGH_MEMORY), false},
        {"Wi-Fi connection",
         [](HWND w) {
             WifiNetwork network;
             network.ssid = "Home";
             start_quick_job(w, {WifiJob::Kind::connect, network, std::nullopt});
         },
         result_source::wifi, connect_not_started_text(ERROR_NOT_ENOUGH_MEMORY), true},
        {"Bluetooth scan",
         [](HWND w) {
             start_quick_job(w, {BluetoothJob::Kind::scan, {}});
         },
         result_source::bluetooth, bluetooth_scan_not_started_text(ERROR_NOT_ENOUGH_MEMORY), false},
        {"Bluetooth pairing",
         [](HWND w) {
             BluetoothDevice device;
             device.name = "Headphones";
             start_quick_job(w, {BluetoothJob::Kind::pair, device});
         },
         result_source::bluetooth, bluetooth_pairing_not_started_text(ERROR_NOT_ENOUGH_MEMORY),
         true},
    };
    // One dock serves the four cases, so a result left behind by one would be taken for the next
    // one's. The second take in each case, which must find nothing, rules that out.
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t handles = open_handles();
        Replaced<&Syscalls::create_thread> threads;
        void* handed = nullptr;
        threads.watch([&](auto, auto, auto, void* parameter, auto, auto) { handed = parameter; });
        forget_freed();
        c.start(dock.hwnd);
        EXPECT_EQ(threads.failed(), 1);
        if (c.owns_record) {
            EXPECT_TRUE(was_freed(handed)) << "the job's record";
        }
        // No messages are pumped between the start and this take, so the failed result must have
        // been put there by the starting call itself.
        const std::unique_ptr<WorkerResult> result = worker_results().take();
        ASSERT_NE(result, nullptr) << "the job ends at once";
        EXPECT_EQ(result->kind, result_kind::failed);
        EXPECT_EQ(result->source, c.source);
        EXPECT_EQ(result->text, c.text);
        EXPECT_EQ(worker_results().take(), nullptr) << "and only once";
        EXPECT_EQ(open_handles(), handles);
    }
}

// ---- Autostart ----

bool run_value_exists() {
    // With no buffers given, only the presence of the value is asked for. A value under the same
    // name that is not a string counts as absent.
    return RegGetValueW(HKEY_CURRENT_USER, autostart_run_key, autostart_value_name, RRF_RT_REG_SZ,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The "Start with Windows" item's check mark in the context menu the dock would show now.
bool autostart_checked(const LocalDock& dock) {
    for (const MenuItem& item :
         context_menu(dock.entries(), dock.state().settings, autostart_enabled())) {
        // Both the id and the kind must match. If no item does, the failure is recorded and false
        // returned, so the caller's remaining checks still run.
        if (item.id == command::autostart && item.kind == MenuItem::Kind::text) return item.checked;
    }
    ADD_FAILURE() << "no autostart item";
    return false;
}

TEST(Faults, AnAutostartValueThatCannotBeWrittenIsNotShownAsSet) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    // The command switches autostart over, so a value left from earlier would turn the first
    // choice into a removal, with no write to refuse. The result is ignored because the value is
    // usually not there.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, autostart_run_key, autostart_value_name);
    const std::size_t handles = open_handles();
    Replaced<&Syscalls::reg_set_key_value> writes;

    run_menu_command(dock.hwnd, command::autostart, {});
    EXPECT_EQ(writes.failed(), 1);
    EXPECT_FALSE(run_value_exists());
    EXPECT_FALSE(autostart_checked(dock)) << "the menu does not claim what was not written";
    EXPECT_EQ(open_handles(), handles);

    writes.plan(never_fails);
    // The refused write left autostart off, so this second choice switches it on again instead of
    // off. The third then removes the value, which leaves the registry as the test began.
    run_menu_command(dock.hwnd, command::autostart, {});
    EXPECT_TRUE(run_value_exists()) << "the next choice writes it";
    EXPECT_TRUE(autostart_checked(dock));
    run_menu_command(dock.hwnd, command::autostart, {});
    EXPECT_FALSE(run_value_exists());
    EXPECT_FALSE(autostart_checked(dock));
    EXPECT_EQ(open_handles(), handles);
}

}  // namespace
}  // namespace brim::test
