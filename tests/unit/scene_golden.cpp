// Golden frames of the shape layer (fill, panel pass, rings, arcs, discs, bars; no text or icon):
// the closed handle per worst level, with and without Bluetooth, and open panels in each flow at
// 1.0, 1.5 and 2.0, the column panel in the high-contrast black theme at 1.0 and 1.5, and the
// history card at 1.0 and 1.5, equal word for word to tests/golden;
// tools/golden rewrites them on purpose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "png/png.hpp"
#include "../golden/sample.hpp"
#include "core/contrast.hpp"
#include "core/frame.hpp"
#include "core/gauges.hpp"
#include "core/history_card.hpp"
#include "core/scene.hpp"

namespace brim {
namespace {

const std::string golden_dir = std::string(BRIM_SOURCE_DIR) + "/tests/golden/";

struct GoldenCase {
    std::string name;
    Flow flow = Flow::column;
    float scale = 1.0f;
    bool open = false;
    bool bluetooth = false;
    bool wifi = false;
    bool busy_wifi = false;
    bool flash_bluetooth = false;
    Level worst = 0;
    bool card = false;  // the history card instead of the dock
    bool high_contrast = false;
};

// A fixed history of a CPU temperature: warm, a gap while it was not read, then a climb through
// warning to critical and back to warning.
test::Image render_card(float scale) {
    std::vector<HistoryPoint> points;
    for (std::uint64_t age = 600000; age >= 420000; age -= 6000) {
        points.push_back({age, 55.0 + 4.0 * std::sin(static_cast<double>(age) / 30000.0), 1});
    }
    points.push_back({414000, std::nan(""), 0});
    for (std::uint64_t age = 300000;; age -= 4000) {
        const double t = static_cast<double>(300000 - age) / 300000.0;
        const double v = 58.0 + 40.0 * std::sin(t * 3.0);
        points.push_back({age, v, static_cast<Level>(v >= 90.0 ? 3 : v >= 75.0 ? 2 : 1)});
        if (age == 0) break;
    }
    CardScratch scratch;
    Scene scene;
    build_card_scene({scale, "cpu_temp", "CPU \u00B0C", points, 600000}, scratch, scene);
    test::Image image;
    image.width = scene.width;
    image.height = scene.height;
    image.words.assign(static_cast<std::size_t>(scene.width) * scene.height, 0);
    Canvas canvas{image.words.data(), scene.width, scene.height, image.words.size()};
    draw_shape_layer(scene, canvas);
    return image;
}

test::Image render(const GoldenCase& c) {
    if (c.card) return render_card(c.scale);
    const float s = c.scale;
    const std::vector<Monitor> monitors{{{0, 0, scaled_round(s, 1920), scaled_round(s, 1080)},
                                         {0, 0, scaled_round(s, 1920), scaled_round(s, 1040)}}};
    // Column opens upward from the default corner; left to right opens rightward from the left
    // edge; right to left opens leftward from the right edge.
    HandlePosition at = clamp_position({}, s, monitors);
    if (c.flow == Flow::row_ltr) at.x = 0;
    if (c.flow != Flow::column) at.y = scaled_round(s, 300);

    std::vector<Gauge> gauges;
    if (c.open) gauges = build_gauges(test::every_kind_snapshot());
    SceneInput in;
    in.scale = s;
    in.flow = c.flow;
    in.panel_open = c.open;
    in.row_pitch = row_pitch_for(gauges);
    in.placement = place_window(
        {c.flow, s, c.open, at.x, at.y, static_cast<std::int32_t>(gauges.size()), in.row_pitch},
        monitors);
    in.gauges = gauges;
    in.icon_size = paint_sizes(s).icon;
    in.bluetooth_connected = c.bluetooth;
    in.wifi_connected = c.wifi;
    in.busy = c.busy_wifi;
    in.busy_button = c.busy_wifi ? DockButton::wifi : DockButton::menu;
    in.flash = c.flash_bluetooth;
    in.flash_button = c.flash_bluetooth ? DockButton::bluetooth : DockButton::menu;
    in.flash_color = 0x22C55E;
    in.worst_level = c.worst;
    Scene scene = build_scene(in);
    if (c.high_contrast) apply_high_contrast(scene, in, high_contrast_black);

    test::Image image;
    image.width = scene.width;
    image.height = scene.height;
    image.words.assign(static_cast<std::size_t>(scene.width) * scene.height, 0);
    Canvas canvas{image.words.data(), scene.width, scene.height, image.words.size()};
    draw_shape_layer(scene, canvas);
    return image;
}

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    for (Level level = 0; level <= 3; ++level) {
        for (bool bluetooth : {false, true}) {
            GoldenCase c;
            c.name = "handle_level" + std::to_string(level) + (bluetooth ? "_bluetooth" : "");
            c.worst = level;
            c.bluetooth = bluetooth;
            cases.push_back(c);
        }
    }
    const struct {
        Flow flow;
        const char* name;
    } flows[] = {{Flow::column, "column"}, {Flow::row_ltr, "ltr"}, {Flow::row_rtl, "rtl"}};
    for (const auto& f : flows) {
        for (float scale : {1.0f, 1.5f, 2.0f}) {
            GoldenCase c;
            c.name = std::string("panel_") + f.name + "_" + std::to_string(scale_percent(scale));
            c.flow = f.flow;
            c.scale = scale;
            c.open = true;
            c.worst = level_critical;
            // The indicators differ per flow so each kind of button ring is seen somewhere.
            c.bluetooth = f.flow == Flow::row_ltr;
            c.busy_wifi = f.flow == Flow::row_ltr;
            c.wifi = f.flow == Flow::row_rtl;
            c.flash_bluetooth = f.flow == Flow::row_rtl;
            cases.push_back(c);
        }
    }
    for (float scale : {1.0f, 1.5f}) {
        GoldenCase c;
        c.name = "panel_column_" + std::to_string(scale_percent(scale)) + "_high_contrast";
        c.scale = scale;
        c.open = true;
        c.worst = level_critical;
        c.wifi = true;
        c.busy_wifi = true;
        c.high_contrast = true;
        cases.push_back(c);
    }
    for (float scale : {1.0f, 1.5f}) {
        GoldenCase c;
        c.name = "card_" + std::to_string(scale_percent(scale));
        c.scale = scale;
        c.card = true;
        cases.push_back(c);
    }
    return cases;
}

TEST(Golden, ShapeLayerFramesMatchTheirFiles) {
    const bool rewrite = std::getenv("BRIM_REWRITE_GOLDEN") != nullptr;
    for (const GoldenCase& c : golden_cases()) {
        const test::Image actual = render(c);
        const std::string path = golden_dir + c.name + ".png";
        if (rewrite) {
            EXPECT_TRUE(test::write_png(path, actual)) << "cannot write " << path;
            continue;
        }
        const auto expected = test::read_png(path);
        const bool same = expected && *expected == actual;
        if (!same) {
            // Keep what was drawn beside the build for a look.
            std::filesystem::create_directories("golden-actual");
            test::write_png("golden-actual/" + c.name + ".png", actual);
        }
        ASSERT_TRUE(expected) << path << " is missing or unreadable; tools/golden writes it";
        ASSERT_EQ(expected->width, actual.width) << c.name;
        ASSERT_EQ(expected->height, actual.height) << c.name;
        std::size_t differing = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < actual.words.size(); ++i) {
            if (actual.words[i] != expected->words[i] && differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0u) << c.name << ": first at x " << first % actual.width << ", y "
                                 << first / actual.width << std::hex << ": 0x"
                                 << actual.words[first] << " instead of 0x"
                                 << expected->words[first] << "; see golden-actual/" << c.name
                                 << ".png";
    }
}

TEST(Golden, PngFilesReadBackWordForWord) {
    test::Image image{
        3, 2, {0x00000000, 0x80727274, 0xFFE4E4E7, 0x01020304, 0xFF000000, 0x7F7F7F7F}};
    const auto bytes = test::encode_png(image);
    EXPECT_EQ(test::decode_png(bytes), image);
    auto broken = bytes;
    broken[broken.size() / 2] ^= 0x40;
    EXPECT_EQ(test::decode_png(broken), std::nullopt) << "a changed byte fails its checksum";
}

}  // namespace
}  // namespace brim
