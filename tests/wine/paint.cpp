// Painting under Wine: an open panel with every kind of gauge captured from the screen at 1.0 and
// 1.5 against its reference (pictures kept in paint-artefacts/), the dock's first paint, unforced
// paints, the paint resources and the owner-drawn menu items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "png/png.hpp"
#include "../golden/sample.hpp"
#include "core/frame.hpp"
#include "core/gauges.hpp"
#include "core/settings.hpp"
#include "support/allocations.hpp"
#include "support/failing_syscalls.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "support/pictures.hpp"
#include "dock/card.hpp"
#include "dock/menu_items.hpp"
#include "dock/paint.hpp"
#include "dock/place.hpp"
#include "dock/view.hpp"

namespace brim::test {
namespace {

const std::string golden_dir = std::string(BRIM_SOURCE_DIR) + "/tests/golden/";
const std::string artefact_dir = "paint-artefacts/";

// Compositing rounds differently from one system to the next by a step or two.
constexpr int blend_tolerance = 2;

LRESULT CALLBACK plain_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A layered tool window like the dock's, with no behaviour of its own.
struct TestWindow {
    HWND hwnd = nullptr;
    TestWindow() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = plain_window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"BrimlightPaintTest";
        RegisterClassExW(&wc);
        hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOPMOST,
                               wc.lpszClassName, L"paint test", WS_POPUP, 0, 0, 1, 1, nullptr,
                               nullptr, wc.hInstance, nullptr);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

// A dock state for the test window; its paint resources go with it.
struct PaintedState {
    std::unique_ptr<DockState> state = std::make_unique<DockState>();
    PaintedState(HWND hwnd, float scale) {
        state->hwnd = hwnd;
        state->scale = scale;
        state->paint = create_paint_resources(scale);
    }
    PaintedState(const PaintedState&) = delete;
    PaintedState& operator=(const PaintedState&) = delete;

    // The sample machine's panel, open, its handle at (x, y).
    DockState& open_sample(std::int32_t x, std::int32_t y) {
        state->metrics = every_kind_snapshot();
        state->settings.position_known = true;
        state->settings.x = x;
        state->settings.y = y;
        state->panel_open = true;
        return *state;
    }
};

// A premultiplied frame as it looks over the black of the empty virtual screen.
Image over_black(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& words) {
    Image image{width, height, words};
    for (std::uint32_t& w : image.words)
        w = 0xFF000000u | (w & 0xFFFFFFu);
    return image;
}

int channel_difference(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        worst = std::max(worst, d < 0 ? -d : d);
    }
    return worst;
}

// Where the system drew text or the icon (window coordinates): the part of a capture that fonts
// may render differently.
std::vector<Rect> system_boxes(const Scene& scene) {
    std::vector<Rect> boxes;
    for (const SceneStep& step : scene.steps) {
        if (const auto* t = std::get_if<TextStep>(&step)) boxes.push_back(t->box);
        if (const auto* i = std::get_if<IconStep>(&step)) {
            boxes.push_back({i->left, i->top, i->left + i->size, i->top + i->size});
        }
    }
    return boxes;
}

bool in_any(const std::vector<Rect>& boxes, std::int32_t x, std::int32_t y) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

struct Comparison {
    std::size_t outside = 0;     // differing pixels outside the text and icon boxes
    std::size_t inside = 0;      // differing pixels inside them
    std::size_t box_pixels = 0;  // pixels inside them
    Image marks;                 // the first picture, dimmed, with red (outside) and yellow marks
};

Comparison compare(const Image& a, const Image& b, const std::vector<Rect>& boxes, int tolerance) {
    Comparison c;
    c.marks = a;
    for (std::int32_t y = 0; y < a.height; ++y) {
        for (std::int32_t x = 0; x < a.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
            const bool boxed = in_any(boxes, x, y);
            c.box_pixels += boxed;
            std::uint32_t& mark = c.marks.words[i];
            mark = 0xFF000000u | ((mark >> 2) & 0x3F3F3Fu);
            if (channel_difference(a.words[i], b.words[i]) <= tolerance) continue;
            (boxed ? c.inside : c.outside) += 1;
            mark = boxed ? 0xFFFFFF00u : 0xFFFF0000u;
        }
    }
    return c;
}

void keep(const std::string& name, const Image& image) {
    std::filesystem::create_directories(artefact_dir);
    write_png(artefact_dir + name + ".png", image);
}

// Captures the rectangle until it matches the expected picture (the X server shows a new layered
// image a moment after the call) or the time is up; the last capture either way.
Image capture_settled(const Rect& r, const Image& expected) {
    Image shot;
    pump_until(3000, [&] {
        shot = capture_screen(r);
        return compare(shot, expected, {}, blend_tolerance).outside == 0;
    });
    return shot;
}

TEST(Paint, OpenPanelWithEveryGaugeKindReachesTheScreenAsComposed) {
    const bool rewrite = std::getenv("BRIM_REWRITE_GOLDEN") != nullptr;
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    for (float scale : {1.0f, 1.5f}) {
        const std::string name = "screen_panel_" + std::to_string(scale_percent(scale));
        PaintedState painted(window.hwnd, scale);
        DockState& state = *painted.state;
        ASSERT_TRUE(state.paint.app_icon) << "the test program carries icon resource 1";
        state.metrics = every_kind_snapshot();
        state.settings.position_known = true;
        state.settings.x = 1000;
        state.settings.y = 700;
        clamp_position(state.settings, state.scale);
        state.panel_open = true;
        state.busy = true;
        state.busy_button = DockButton::wifi;
        paint(state, true);
        ShowWindow(window.hwnd, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(state.frame_cache);

        // What paint composed, composed once more from the same description.
        const Scene scene =
            describe_frame(state, state.frame_cache->gauges, state.frame_cache->worst_level);
        const auto frame = compose_pixels(scene, state.paint);
        ASSERT_TRUE(frame) << name;
        const Image composed = over_black(scene.width, scene.height, *frame);
        const std::vector<Rect> boxes = system_boxes(scene);

        RECT placed{};
        GetWindowRect(window.hwnd, &placed);
        EXPECT_EQ((Rect{placed.left, placed.top, placed.right, placed.bottom}),
                  state.placement.window)
            << name << ": the layered update moves and sizes the window";

        // Outside the system's boxes the composed frame is exactly the portable shape layer: the
        // fill, the panel pass and the shapes came out as in the golden frames.
        std::vector<std::uint32_t> shapes(frame->size());
        Canvas canvas{shapes.data(), scene.width, scene.height, shapes.size()};
        draw_shape_layer(scene, canvas);
        const Comparison layer =
            compare(composed, over_black(scene.width, scene.height, shapes), boxes, 0);
        EXPECT_EQ(layer.outside, 0u) << name << ": composed frame and shape layer differ";
        EXPECT_GT(layer.inside, 0u) << name << ": the system drew no text or icon";

        // The screen shows exactly that frame.
        const Image shot = capture_settled(state.placement.window, composed);
        keep(name + "_capture", shot);
        const Comparison shown = compare(shot, composed, {}, blend_tolerance);
        keep(name + "_capture_vs_frame", shown.marks);
        EXPECT_EQ(shown.outside, 0u) << name << ": the screen differs from the composed frame";

        // And it matches the reference picture; text may render a little differently with other
        // fonts, so inside the text and icon boxes a part of the pixels may differ.
        const std::string reference_path = golden_dir + name + ".png";
        if (rewrite) {
            EXPECT_TRUE(write_png(reference_path, shot)) << reference_path;
        } else {
            const auto reference = read_png(reference_path);
            ASSERT_TRUE(reference) << reference_path << " is missing; tools/golden writes it";
            keep(name + "_reference", *reference);
            ASSERT_EQ(reference->width, shot.width) << name;
            ASSERT_EQ(reference->height, shot.height) << name;
            const Comparison c = compare(shot, *reference, boxes, blend_tolerance);
            keep(name + "_capture_vs_reference", c.marks);
            EXPECT_EQ(c.outside, 0u) << name << ": see " << artefact_dir << name
                                     << "_capture_vs_reference.png (red: outside text)";
            EXPECT_LE(c.inside, c.box_pixels / 4)
                << name << ": too much of the text differs; see " << artefact_dir << name
                << "_capture_vs_reference.png (yellow)";
        }
        ShowWindow(window.hwnd, SW_HIDE);
        pump(0);
    }
}

TEST(Paint, AnUnforcedPaintOfTheSameFrameDrawsNothing) {
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    PaintedState painted(window.hwnd, 1.0f);
    DockState& state = *painted.state;
    state.metrics = every_kind_snapshot();
    state.settings.position_known = true;
    state.settings.x = 600;
    state.settings.y = 500;
    state.panel_open = true;
    paint(state, true);
    const Rect placed = state.placement.window;

    // Move the window away behind the painter's back: only a paint that draws puts it back.
    auto moved_away = [&] {
        SetWindowPos(window.hwnd, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    auto window_at = [&] {
        RECT r{};
        GetWindowRect(window.hwnd, &r);
        return Rect{r.left, r.top, r.right, r.bottom};
    };
    moved_away();
    paint(state, false);
    EXPECT_EQ(window_at().left, 5) << "nothing changed, nothing drawn";

    paint(state, true);
    EXPECT_EQ(window_at(), placed) << "a forced paint draws";

    moved_away();
    state.busy = true;  // not in the signature: whoever sets it paints with force
    paint(state, false);
    EXPECT_EQ(window_at().left, 5);

    state.settings.pinned = true;
    paint(state, false);
    EXPECT_EQ(window_at(), placed) << "the pin is in the signature";

    moved_away();
    state.metrics.cpu_load = 24.0;  // a new value text
    paint(state, false);
    EXPECT_EQ(window_at(), placed);

    moved_away();
    state.frame_cache.reset();  // what a changed connection flag does
    paint(state, false);
    EXPECT_EQ(window_at(), placed);
}

TEST(Paint, RepaintsOfTheSameSizeReuseTheFrameSurfaceAndANewSizeMakesANewOne) {
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    PaintedState painted(window.hwnd, 1.0f);
    DockState& state = *painted.state;
    state.metrics = every_kind_snapshot();
    state.settings.position_known = true;
    state.settings.x = 600;
    state.settings.y = 500;
    state.panel_open = true;
    // Every context and section the painter makes is seen, so that what is left of them can be
    // told (under Wine the system's GDI object count is always 0).
    const Replaced<&Syscalls::create_compatible_dc> contexts(never_fails);
    const Replaced<&Syscalls::create_dib_section> sections(never_fails);
    paint(state, true);
    const HDC dc = state.surface.dc();
    const std::uint32_t* bits = state.surface.bits();
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(contexts.calls(), 1);
    ASSERT_EQ(sections.calls(), 1);

    for (int i = 0; i < 200; ++i) {
        state.metrics.cpu_load = i % 100;  // a new value text each time, the same size
        paint(state, false);
    }
    EXPECT_EQ(state.surface.dc(), dc) << "the same context";
    EXPECT_EQ(state.surface.bits(), bits) << "the same section";
    EXPECT_EQ(contexts.calls(), 1) << "no context made for a repaint of the same size";
    EXPECT_EQ(sections.calls(), 1) << "no section made for a repaint of the same size";

    // What is on the window is the last frame, drawn from a cleared section.
    const Scene scene =
        describe_frame(state, state.frame_cache->gauges, state.frame_cache->worst_level);
    const auto fresh = compose_pixels(scene, state.paint);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(std::equal(fresh->begin(), fresh->end(), state.surface.bits()))
        << "a reused section holds exactly what a new one would";

    const int sections_before = sections.calls();  // the fresh composition made one of its own
    state.settings.hidden = {"cpu"};               // one gauge fewer: another size
    paint(state, false);
    EXPECT_NE(state.surface.width() * 10000 + state.surface.height(),
              scene.width * 10000 + scene.height);
    EXPECT_EQ(sections.calls(), sections_before + 1);
    EXPECT_EQ(gdi_objects_left(sections.made()).size(), 1u)
        << "the old section went with the new one's making";
    EXPECT_EQ(gdi_objects_left(contexts.made()).size(), 1u) << "and the old context with it";
}

TEST(Paint, ASteadyOpenRepaintAllocatesNothing) {
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    PaintedState painted(window.hwnd, 1.5f);
    DockState& state = *painted.state;
    state.metrics = every_kind_snapshot();
    state.settings.position_known = true;
    state.settings.x = 600;
    state.settings.y = 300;
    state.panel_open = true;
    // A first round gives every buffer its size.
    for (int i = 0; i < 10; ++i) {
        state.metrics.cpu_load = 10 + i;
        paint(state, false);
    }
    const std::uint64_t before = allocations();
    for (int i = 0; i < 1000; ++i) {
        // Changing values: every paint draws a new frame.
        state.metrics.cpu_load = i % 100;
        state.metrics.net_rate = NetRate{1024.0 * (i % 50), 512.0 * (i % 7)};
        state.metrics.board_temp = 30 + i % 20;
        paint(state, false);
    }
    EXPECT_EQ(allocations() - before, 0u) << "blocks allocated over 1000 repaints";
    ASSERT_TRUE(state.frame_cache);
    EXPECT_EQ(state.frame_cache->gauges.front().value_text, "99%") << "the last frame was drawn";
}

// One change to the dock between two paints, as the dock's own handlers make it: values through
// the snapshot, indicators and the flow with a forced paint, a connection flag by dropping the
// frame cache, a new scale by new paint resources and a released surface.
struct DockChange {
    const char* name;
    void (*change)(DockState&);
    bool force;
    bool drawn_whole;  // the surface draws the frame whole rather than by parts
};

void rescale(DockState& s, float scale) {
    s.scale = scale;
    s.paint = PaintResources{};
    s.paint = create_paint_resources(scale);
    s.surface.release();
}

const DockChange dock_run[] = {
    {"the first frame", [](DockState&) {}, true, true},
    {"the CPU load moves", [](DockState& s) { s.metrics.cpu_load = 57.0; }, false, false},
    {"the network rates move",
     [](DockState& s) {
         s.metrics.net_rate = NetRate{9.0e6, 120.0};
     },
     false, false},
    {"a level rises",
     [](DockState& s) {
         s.metrics.cpu_load = 93.0;
         s.metrics.cpu_level.level = level_critical;
     },
     false, false},
    {"the same frame forced", [](DockState&) {}, true, false},
    {"the Wi-Fi button turns busy",
     [](DockState& s) {
         s.busy = true;
         s.busy_button = DockButton::wifi;
     },
     true, false},
    {"the Bluetooth button flashes red",
     [](DockState& s) {
         s.flash = true;
         s.flash_button = DockButton::bluetooth;
         s.flash_color = 0xEF4444;
     },
     true, false},
    {"the job ends", [](DockState& s) { s.busy = false; }, true, false},
    {"a device connects and Wi-Fi too",
     [](DockState& s) {
         s.metrics.bluetooth_connected = true;
         s.metrics.wifi_connected = true;
         s.frame_cache.reset();
     },
     false, false},
    {"the scale changes", [](DockState& s) { rescale(s, 1.5f); }, true, true},
    {"the memory moves at that scale",
     [](DockState& s) {
         s.metrics.memory = MemoryUse{3ull << 30, 16ull << 30};
     },
     false, false},
    {"the flow turns to a row", [](DockState& s) { s.settings.flow = Flow::row_ltr; }, true, true},
    {"values move in the row",
     [](DockState& s) {
         s.metrics.cpu_load = 31.0;
         s.metrics.battery = Battery{17, false};
     },
     false, false},
    {"a gauge is hidden", [](DockState& s) { s.settings.hidden = {"cpu"}; }, false, true},
    {"right to left", [](DockState& s) { s.settings.flow = Flow::row_rtl; }, true, true},
    {"the flash ends and the device goes",
     [](DockState& s) {
         s.flash = false;
         s.metrics.bluetooth_connected = false;
         s.frame_cache.reset();
     },
     true, false},
    {"back to one, a column, every gauge",
     [](DockState& s) {
         rescale(s, 1.0f);
         s.settings.flow = Flow::column;
         s.settings.hidden.clear();
     },
     true, true},
    {"a text of its own changes", [](DockState& s) { s.metrics.gpu_fan_text = "1&2"; }, false,
     false},
};

TEST(Paint, RepaintsDrawnByPartsEqualTheFrameDrawnWhole) {
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    PaintedState painted(window.hwnd, 1.0f);
    DockState& state = painted.open_sample(1000, 700);
    ShowWindow(window.hwnd, SW_SHOWNOACTIVATE);
    std::size_t copied = 0;  // texts copied from the text cache over the run
    for (const DockChange& step : dock_run) {
        SCOPED_TRACE(step.name);
        step.change(state);
        paint(state, step.force);
        copied += static_cast<std::size_t>(std::count(state.surface.text_marks.begin(),
                                                      state.surface.text_marks.end(),
                                                      std::uint8_t{text_copied}));
        ASSERT_TRUE(state.frame_cache);
        EXPECT_EQ(state.surface.plan.whole, step.drawn_whole);
        // The same frame composed on a new surface, from the same description.
        const Scene scene =
            describe_frame(state, state.frame_cache->gauges, state.frame_cache->worst_level);
        const auto whole = compose_pixels(scene, state.paint);
        ASSERT_TRUE(whole);
        ASSERT_EQ(state.surface.width(), scene.width);
        ASSERT_EQ(state.surface.height(), scene.height);
        const std::uint32_t* kept = state.surface.bits();
        const auto first = std::mismatch(whole->begin(), whole->end(), kept).first;
        EXPECT_EQ(first - whole->begin(), std::ssize(*whole))
            << "the first pixel that differs from the frame drawn whole";
    }
    EXPECT_GT(copied, 0u) << "texts drawn again in the same look come from the text cache";
    // And the window shows it: the parts handed over and the rest it kept.
    const Scene scene =
        describe_frame(state, state.frame_cache->gauges, state.frame_cache->worst_level);
    const auto whole = compose_pixels(scene, state.paint);
    ASSERT_TRUE(whole);
    const Image composed = over_black(scene.width, scene.height, *whole);
    const Image shot = capture_settled(state.placement.window, composed);
    const Comparison shown = compare(shot, composed, {}, blend_tolerance);
    keep("repaint_by_parts_vs_frame", shown.marks);
    EXPECT_EQ(shown.outside, 0u) << "the screen differs from the frame drawn whole";
    ShowWindow(window.hwnd, SW_HIDE);
    pump(0);
}

// The card repaints every tick: its line and values by parts, equal to the card drawn whole, and
// nothing at all when nothing moved.
TEST(Paint, TheCardRepaintsByPartsAndNotAtAllWhenNothingMoved) {
    TestWindow owner;
    ASSERT_NE(owner.hwnd, nullptr);
    PaintedState painted(owner.hwnd, 1.0f);
    HistoryCard card;
    struct Tick {
        const char* name;
        int tick;
        bool drawn;  // anything drawn at all
    };
    const Tick run[] = {{"the first frame", 0, true},
                        {"the line moves", 1, true},
                        {"nothing moved", 1, false},
                        {"the line and the values move", 7, true}};
    const Rect at{300, 200, 300 + card_size(1.0f).width, 200 + card_size(1.0f).height};
    for (const Tick& t : run) {
        SCOPED_TRACE(t.name);
        const std::vector<HistoryPoint> points = moving_history(t.tick);
        const CardInput input{1.0f, "cpu_temp", "CPU \u00B0C", points,
                              static_cast<std::uint64_t>(40 + t.tick) * 2000};
        ASSERT_TRUE(show_card(card, owner.hwnd, input, at, painted.state->paint));
        EXPECT_EQ(!nothing_to_redraw(card.surface.plan), t.drawn);
        const auto whole = compose_pixels(card.scene, painted.state->paint);
        ASSERT_TRUE(whole);
        const auto first = std::mismatch(whole->begin(), whole->end(), card.surface.bits()).first;
        EXPECT_EQ(first - whole->begin(), std::ssize(*whole));
    }
    hide_card(card);
}

TEST(Paint, TheDockStartsAsItsHandleAtTheDefaultCorner) {
    // Everything that could colour the handle is hidden, so it shows level none (grey) whatever
    // this machine reads.
    Settings settings;
    settings.hidden = {"cpu", "ram", "board_temp", "cpu_temp", "battery"};
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        settings.hidden.push_back(std::string("disk_") + letter);
    for (int disk = 0; disk < 8; ++disk)
        settings.hidden.push_back("drive" + std::to_string(disk));
    const AppDataFolder appdata;
    ASSERT_TRUE(appdata.write_ini(render_settings(settings)));

    const DockProcess dock = start_dock(appdata.path);
    ASSERT_NE(dock.hwnd, nullptr);
    const HWND hwnd = dock.hwnd;

    const float scale = std::max(1.0f, static_cast<float>(GetDpiForWindow(hwnd)) / 96.0f);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    const HandleMetrics m = handle_metrics(scale);
    const Rect expected{info.rcWork.right - (m.margin + m.size),
                        info.rcWork.bottom - (m.margin + m.size), info.rcWork.right - m.margin,
                        info.rcWork.bottom - m.margin};
    Rect at{};
    const bool placed = eventually(5000, [&] {
        RECT r{};
        GetWindowRect(hwnd, &r);
        at = {r.left, r.top, r.right, r.bottom};
        return at == expected && IsWindowVisible(hwnd);
    });
    EXPECT_TRUE(placed) << "window at " << at.left << "," << at.top << "," << at.right << ","
                        << at.bottom << ", expected " << expected.left << "," << expected.top;

    if (scale == 1.0f) {
        const auto golden = read_png(golden_dir + "handle_level0.png");
        ASSERT_TRUE(golden);
        const Image handle = over_black(golden->width, golden->height, golden->words);
        const Image shot = capture_settled(expected, handle);
        keep("startup_handle_capture", shot);
        const Comparison c = compare(shot, handle, {}, blend_tolerance);
        keep("startup_handle_vs_golden", c.marks);
        EXPECT_EQ(c.outside, 0u) << "the closed grey handle with its plus sign";
    }
    EXPECT_EQ(dock.close(), std::optional<DWORD>(0));
}

TEST(Paint, ResourcesForOneScale) {
    const struct {
        float scale;
        LONG value, label, detail, icon_font;
        std::int32_t icon;
    } cases[] = {
        {1.0f, 11, 11, 10, 15, 30}, {1.5f, 17, 16, 14, 23, 45}, {2.0f, 22, 21, 19, 30, 60}};
    for (const auto& c : cases) {
        PaintResources r = create_paint_resources(c.scale);
        const struct {
            HFONT font;
            LONG height;
            LONG weight;
            const wchar_t* face;
        } fonts[] = {{r.value_font.get(), c.value, FW_SEMIBOLD, L"Segoe UI"},
                     {r.label_font.get(), c.label, FW_NORMAL, L"Segoe UI"},
                     {r.detail_font.get(), c.detail, FW_NORMAL, L"Segoe UI"},
                     {r.icon_font.get(), c.icon_font, FW_NORMAL, L"Segoe MDL2 Assets"}};
        for (const auto& f : fonts) {
            ASSERT_NE(f.font, nullptr) << c.scale;
            LOGFONTW lf{};
            ASSERT_EQ(GetObjectW(f.font, sizeof lf, &lf), static_cast<int>(sizeof lf));
            EXPECT_EQ(lf.lfHeight, -f.height) << c.scale << " " << narrow(f.face);
            EXPECT_EQ(lf.lfWeight, f.weight) << c.scale;
            EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
            EXPECT_STREQ(lf.lfFaceName, f.face);
        }
        ASSERT_TRUE(r.app_icon) << c.scale;
        EXPECT_EQ(r.icon_size, c.icon);
        ICONINFO icon{};
        ASSERT_TRUE(GetIconInfo(r.app_icon.get(), &icon));
        BITMAP colour{};
        GetObjectW(icon.hbmColor ? icon.hbmColor : icon.hbmMask, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, c.icon) << c.scale;
        if (icon.hbmColor) DeleteObject(icon.hbmColor);
        if (icon.hbmMask) DeleteObject(icon.hbmMask);

        const HFONT value_font = r.value_font.get();
        r = PaintResources{};
        EXPECT_FALSE(r.value_font);
        EXPECT_FALSE(r.app_icon);
        EXPECT_EQ(GetObjectType(value_font), 0u) << "the font is deleted";
    }
}

// A memory context over a 32-bit section for drawing menu items into.
struct ItemCanvas : DibCanvas {
    ItemCanvas(std::int32_t w, std::int32_t h) : DibCanvas(w, h) {
        std::fill(bits, bits + static_cast<std::size_t>(w) * h, 0x00ABCDEFu);
    }
    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        GdiFlush();
        return bits[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu;
    }
    // Pixels of the rectangle not equal to the background colour.
    std::vector<std::uint32_t> ink(const RECT& r, std::uint32_t background) const {
        GdiFlush();
        std::vector<std::uint32_t> found;
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                const std::uint32_t w = bits[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu;
                if (w != background) found.push_back(w);
            }
        }
        return found;
    }
};

std::uint32_t rgb_of(COLORREF c) {
    return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

TEST(Paint, MenuItemsMeasureTheirTextPlusTheGlyphColumnAndMargins) {
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    const std::uint32_t dpi = std::max(96u, static_cast<unsigned>(GetDpiForWindow(window.hwnd)));
    HFONT font = CreateFontW(menu_font_height(dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    HDC dc = GetDC(window.hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    for (const char* text : {"Home network", "Caf\u00E9 \u2014 guest & friends", ""}) {
        const std::wstring w = wide(text);
        SIZE extent{};
        GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &extent);
        const ItemSize expected = menu_item_size(dpi, extent.cx, extent.cy);
        const SIZE measured = measure_menu_item(window.hwnd, MenuItemLook{text, false});
        EXPECT_EQ(measured.cx, expected.width) << text;
        EXPECT_EQ(measured.cy, expected.height) << text;
        if (*text == 0) {
            const SIZE outside = measure_menu_item(window.hwnd, std::nullopt);
            EXPECT_EQ(outside.cx, measured.cx) << "an index outside the list measures empty text";
            EXPECT_EQ(outside.cy, measured.cy);
        }
    }
    SelectObject(dc, old);
    ReleaseDC(window.hwnd, dc);
    DeleteObject(font);
}

TEST(Paint, MenuItemsDrawTheirStates) {
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    const std::uint32_t dpi = std::max(96u, static_cast<unsigned>(GetDpiForWindow(window.hwnd)));
    const RECT item{0, 0, 220, 26};
    const Rect text_rect = menu_text_box(dpi, Rect{0, 0, 220, 26});
    const RECT text_box{text_rect.left, text_rect.top, text_rect.right, text_rect.bottom};
    const struct {
        const char* name;
        bool marked;
        UINT state;
        std::uint32_t background;
        std::uint32_t text;  // the colour the label is drawn in
    } cases[] = {
        {"plain", false, 0, rgb_of(GetSysColor(COLOR_MENU)), rgb_of(GetSysColor(COLOR_MENUTEXT))},
        {"hovered", false, ODS_SELECTED, 0x111113, 0xFFFFFF},
        {"marked", true, 0, rgb_of(GetSysColor(COLOR_MENU)), 0x3B82F6},
        {"marked and hovered", true, ODS_SELECTED, 0x111113, 0x60A5FA},
    };
    for (const auto& c : cases) {
        ItemCanvas canvas(220, 26);
        draw_menu_item(window.hwnd, MenuItemLook{"Home network", c.marked}, c.state, canvas.dc(),
                       item);
        EXPECT_EQ(canvas.at(2, 2), c.background) << c.name;
        EXPECT_EQ(canvas.at(219, 25), c.background) << c.name;
        const std::vector<std::uint32_t> ink = canvas.ink(text_box, c.background);
        ASSERT_FALSE(ink.empty()) << c.name << ": the label is drawn";
        // Smoothing blends the text into the background; its most intense pixel is the colour.
        const auto strongest = std::max_element(ink.begin(), ink.end(), [&](auto a, auto b) {
            return channel_difference(a, c.background) < channel_difference(b, c.background);
        });
        EXPECT_LE(channel_difference(*strongest, c.text), 40)
            << c.name << std::hex << ": strongest text pixel 0x" << *strongest;
    }
    ItemCanvas untouched(220, 26);
    draw_menu_item(window.hwnd, std::nullopt, ODS_SELECTED, untouched.dc(), item);
    EXPECT_TRUE(untouched.ink(item, 0xABCDEF).empty()) << "an index outside the list draws nothing";
}

}  // namespace
}  // namespace brim::test
