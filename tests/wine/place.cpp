// The dock's placement over the monitors as Windows describes them, with a work area that differs
// from the display's bounds, as a taskbar makes it on most desktops. The tests' bare display has
// the two equal, and Wine cannot be made to report another: SPI_SETWORKAREA succeeds under Wine
// but GetMonitorInfoW's rcWork stays the whole display. So the description Windows gives is
// handed to the dock's reading of it directly, and the placement runs over what it read.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "core/layout.hpp"
#include "dock/place.hpp"

namespace brim::test {
namespace {

TEST(Placement, TheHandleIsKeptInTheWorkAreaNotOnTheWholeDisplay) {
    // A taskbar along the top and the left edge of a 1920 × 1080 display.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    info.rcMonitor = {0, 0, 1920, 1080};
    info.rcWork = {60, 40, 1920, 1080};
    info.dwFlags = MONITORINFOF_PRIMARY;
    const Monitor monitor = monitor_of(info);
    EXPECT_EQ(monitor.area, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(monitor.work, (Rect{60, 40, 1920, 1080}));

    // A handle saved in the display's top-left corner, on the taskbar, goes into the work area.
    const std::vector<Monitor> monitors{monitor};
    EXPECT_EQ(clamp_position({true, 5, 5}, 1.0f, monitors), (HandlePosition{true, 60, 40}));
}

// The dock reads the real display through the same description: one monitor, the whole screen.
TEST(Placement, TheMonitorsAreTheDisplaysWindowsReports) {
    const std::vector<Monitor> monitors = current_monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].area,
              (Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
}

}  // namespace
}  // namespace brim::test
