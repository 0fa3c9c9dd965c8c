// A dock window and state in the test program itself, built as start-up builds them, with
// settings in a folder of its own: for tests that drive the window procedure directly and look at
// the state. Its readers open as start-up opens them, so stand-in libraries must be in place
// before it is made.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context_menu.hpp"
#include "core/settings.hpp"
#include "dock/dock_state.hpp"

namespace brim::test {

struct LocalDock {
    std::wstring appdata;
    HWND hwnd = nullptr;  // none when the window could not be made

    explicit LocalDock(Settings settings = {}, std::wstring_view folder = L"local");
    ~LocalDock();
    LocalDock(const LocalDock&) = delete;
    LocalDock& operator=(const LocalDock&) = delete;

    DockState& state() const;
    // Opens the panel as a click on the handle does.
    void open_panel() const;
    // The settings file as the dock last wrote it.
    Settings saved() const;
    // The "Gauges" submenu's entries as the context menu would show them now.
    std::vector<GaugeEntry> entries() const;
};

// Settings with the handle saved at (x, y).
Settings at(std::int32_t x, std::int32_t y);
// Pinned settings, so that an open panel stays open while the test works on it; at the default
// corner, or with the handle at (x, y).
Settings pinned();
Settings pinned_at(std::int32_t x, std::int32_t y);

}  // namespace brim::test
