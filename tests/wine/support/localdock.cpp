// The in-process dock of the Wine tests.
#include "support/localdock.hpp"

#include <utility>

#include "core/gauges.hpp"
#include "dock/panel.hpp"
#include "dock/window.hpp"
#include "support/files.hpp"
#include "support/windows.hpp"

namespace brim::test {

// Points the process's APPDATA at a fresh folder before the dock is made, so that saved() can
// parse the settings written there. The finished state moves into a shared slot, where state(),
// open_panel() and entries() reach it, so two of these must not live at once. When no dock could
// be made, hwnd stays null and nothing is installed, so those three need a dock that was made.
LocalDock::LocalDock(Settings settings, std::wstring_view folder) : appdata(fresh_folder(folder)) {
    SetEnvironmentVariableW(L"APPDATA", appdata.c_str());
    register_dock_class(GetModuleHandleW(nullptr));
    if (auto state = create_dock(GetModuleHandleW(nullptr), std::move(settings))) {
        hwnd = state->hwnd;
        install_dock(std::move(state));
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    }
}

LocalDock::~LocalDock() {
    // The window goes first, while its state is still in the slot for the messages that its
    // destruction sends.
    if (hwnd) DestroyWindow(hwnd);
    pump(0);
    destroy_dock(take_out(state_slot()));
}

DockState& LocalDock::state() const {
    return *state_slot().value;
}

void LocalDock::open_panel() const {
    SlotUse<DockState> use(state_slot());
    set_panel_open(*use, true);
}

Settings LocalDock::saved() const {
    return parse_settings(read_file(appdata + L"\\Brimlight\\dock.ini").value_or(""));
}

std::vector<GaugeEntry> LocalDock::entries() const {
    std::vector<KeyLabel> gauges;
    for (const Gauge& g : build_gauges(state().metrics))
        gauges.push_back({g.key, g.label});
    return gauge_entries(gauges, state().settings);
}

Settings at(std::int32_t x, std::int32_t y) {
    Settings s;
    s.position_known = true;
    s.x = x;
    s.y = y;
    return s;
}

Settings pinned() {
    Settings s;
    s.pinned = true;
    return s;
}

Settings pinned_at(std::int32_t x, std::int32_t y) {
    Settings s = at(x, y);
    s.pinned = true;
    return s;
}

}  // namespace brim::test
