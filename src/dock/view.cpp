// The state's view: a paint turns the snapshot into a frame signature, places the window for it
// and composes the scene when the signature changed; the accessible tree published for what the
// frame shows; the history card painted and closed over the state.
#include "dock/view.hpp"

#include <utility>

#include "core/access.hpp"
#include "core/contrast.hpp"
#include "core/frame.hpp"
#include "core/history.hpp"
#include "core/history_card.hpp"
#include "dock/access.hpp"
#include "dock/contrast.hpp"
#include "dock/paint.hpp"
#include "dock/place.hpp"

namespace brim {

void paint_card(DockState& s) {
    HistoryCard& card = s.card;
    const std::vector<Gauge>* gauges = s.frame_cache ? &s.frame_cache->gauges : nullptr;
    std::size_t index = 0;
    if (gauges && !(card.held && card.hovered.empty())) {
        while (index < gauges->size() && (*gauges)[index].key != card.hovered)
            ++index;
    }
    // Nothing shows it while the dock is hidden over a full-screen program.
    if (!s.panel_open || s.hidden_over_fullscreen || !s.placement.panel_valid || !gauges ||
        index >= gauges->size()) {
        hide_card(card);
        return;
    }
    const Gauge& gauge = (*gauges)[index];
    const std::uint64_t now = GetTickCount64();
    card.points.resize(history_ring_samples);
    card.points.resize(history_points(*s.history, gauge.key, now, card.points));

    const Rect& window = s.placement.window;
    const Rect& p = s.placement.panel;
    const Rect panel{p.left + window.left, p.top + window.top, p.right + window.left,
                     p.bottom + window.top};
    const PointF centre =
        cell_centre(s.settings.flow, s.scale, {s.placement.rows, s.placement.cols, s.row_pitch}, p,
                    static_cast<std::int32_t>(index));
    const float along = s.settings.flow == Flow::column
                            ? centre.y + static_cast<float>(window.top)
                            : centre.x + static_cast<float>(window.left);
    Rect work = panel;
    if (const auto m = nearest_monitor(s.monitors, (panel.left + panel.right) / 2,
                                       (panel.top + panel.bottom) / 2)) {
        work = s.monitors[*m].work;
    }
    const Rect at = place_card(s.settings.flow, panel, along, card_size(s.scale), work, s.scale);
    const CardInput input{s.scale, gauge.key, gauge.label, card.points,
                          history_window_ms(*s.history, now)};
    card.contrast = s.high_contrast ? &*s.high_contrast : nullptr;
    if (!show_card(card, s.hwnd, input, at, s.paint)) hide_card(card);
    publish_shown(s);
}

void close_card(DockState& s) {
    s.card.hovered.clear();
    KillTimer(s.hwnd, TIMER_CARD);
    const bool was_shown = s.card.shown;
    hide_card(s.card);
    if (was_shown) publish_shown(s);
}

namespace {

// Where the frame's gauges and buttons lie, which the scene and the accessible tree are both built
// from: the scale, flow, placement and row pitch of this paint, and its gauges.
template <typename Input>
void where_the_frame_lies(const DockState& s, std::span<const Gauge> gauges, Input& in) {
    in.scale = s.scale;
    in.flow = s.settings.flow;
    in.panel_open = s.panel_open;
    in.placement = s.placement;
    in.row_pitch = s.row_pitch;
    in.gauges = gauges;
}

// The accessible tree of what the frame shows, built into the state's own list: only once a screen
// reader asked for the window's object or the keyboard holds a focus, so that a dock nobody reads
// or drives spends nothing on it (a steady repaint allocates nothing). False when not built.
bool build_access(DockState& s, std::span<const Gauge> gauges, Level worst, bool always = false) {
    if (!always && !s.focus && !access_wanted()) return false;
    AccessInput in;
    where_the_frame_lies(s, gauges, in);
    in.counted = gauges;
    if (!s.panel_open && worst >= level_warning) {
        // The closed handle names the gauges behind its colour, which no frame lists.
        build_gauges(s.metrics, s.access_gauges);
        remove_hidden(s.access_gauges, s.settings);
        in.counted = s.access_gauges;
    }
    in.worst_level = worst;
    in.bluetooth_connected = s.metrics.bluetooth_connected;
    in.wifi_connected = s.metrics.wifi_connected;
    in.bluetooth_busy = s.bluetooth_busy;
    in.wifi_busy = s.wifi_busy;
    if (s.card.shown) {
        const CardScratch& t = s.card.scratch;
        in.card = CardText{s.card.key, t.low, t.high, t.span};
    }
    access_tree(in, s.access_next);
    // A focus the tree no longer holds (the panel closed, a gauge went) is gone with it.
    if (s.focus && *s.focus >= s.access_next.size()) s.focus.reset();
    if (!s.focus) s.focus_visible = false;
    return true;
}

SceneInput scene_input(const DockState& s, std::span<const Gauge> gauges, Level worst) {
    SceneInput in;
    where_the_frame_lies(s, gauges, in);
    in.icon_size = s.paint.icon_size;
    in.bluetooth_connected = s.metrics.bluetooth_connected;
    in.wifi_connected = s.metrics.wifi_connected;
    in.busy = s.busy;
    in.busy_button = s.busy_button;
    in.flash = s.flash;
    in.flash_button = s.flash_button;
    in.flash_color = s.flash_color;
    in.worst_level = worst;
    return in;
}

}  // namespace

Scene describe_frame(const DockState& s, std::span<const Gauge> gauges, Level worst) {
    return build_scene(scene_input(s, gauges, worst));
}

void paint(DockState& s, bool force) {
    FrameCache& signature = s.next_frame;
    frame_signature(s.metrics, s.settings, s.panel_open, s.scale, signature);
    if (!force && s.frame_cache && same_frame(*s.frame_cache, signature)) return;

    s.row_pitch = row_pitch_for(signature.gauges);
    s.placement =
        place_frame(s.settings, s.scale, s.panel_open,
                    static_cast<std::int32_t>(signature.gauges.size()), s.row_pitch, s.monitors);
    if (!s.placement.panel_valid) s.placement.panel = Rect{};
    const SceneInput in = scene_input(s, signature.gauges, signature.worst_level);
    build_scene(in, s.scene);
    const bool described = build_access(s, signature.gauges, signature.worst_level);
    if (described && s.focus && s.focus_visible)
        s.scene.steps.push_back(focus_ring(s.access_next[*s.focus], s.scale));
    if (s.high_contrast) apply_high_contrast(s.scene, in, *s.high_contrast);
    if (!compose_frame(s.hwnd, s.placement.window, s.scene, s.paint, s.surface)) {
        // The window still shows an older frame: the next paint must draw, even an unforced one
        // of the same content, or that older frame would stay on screen with its readings.
        s.frame_cache.reset();
        return;
    }
    // The old cache becomes the next signature's storage.
    if (!s.frame_cache) s.frame_cache.emplace();
    std::swap(*s.frame_cache, s.next_frame);
    if (described) publish_access(s.hwnd, s.access_next, s.focus);
}

void follow_contrast(DockState& s) {
    s.high_contrast = high_contrast_colours();
    paint(s, true);
    if (s.card.shown) paint_card(s);
}

void publish_shown(DockState& s, bool always) {
    if (!s.frame_cache) return;
    if (build_access(s, s.frame_cache->gauges, s.frame_cache->worst_level, always))
        publish_access(s.hwnd, s.access_next, s.focus);
}

}  // namespace brim
