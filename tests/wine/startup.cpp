// Start-up of the real dock under Wine: single instance, the "--probe" switch, the window it
// creates, and the settings file it reads at start and writes at exit.
#include <gtest/gtest.h>

#include <string>

#include "core/layout.hpp"
#include "core/settings.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "dock/place.hpp"
#include "support/probe_report.hpp"

namespace brim::test {
namespace {

TEST(Startup, FirstStartCreatesTheTopmostDockWindowAndASecondStartOnlySummonsIt) {
    AppDataFolder appdata;
    const DockProcess first = start_dock(appdata.path);
    ASSERT_NE(first.hwnd, nullptr);
    const HWND hwnd = first.hwnd;

    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    EXPECT_STREQ(title, L"Quorrel System Dock");
    const LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
    EXPECT_TRUE(ex_style & WS_EX_LAYERED);
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex_style & WS_EX_NOACTIVATE);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_POPUP, WS_POPUP);

    auto second = start_dock_program(appdata.path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait(3000), std::optional<DWORD>(0));
    EXPECT_EQ(windows_of_class(dock_class()).size(), 1u);
    EXPECT_FALSE(first.process.wait(0)) << "the first dock must keep running";

    EXPECT_EQ(first.close(), std::optional<DWORD>(0));
}

TEST(Startup, TwoStartsAtOnceLeaveOneDockAndItOpens) {
    // The second start finds the first one's mutex before the first has its window: it waits for
    // the window and summons it rather than ending without a word. Which of the two takes the
    // mutex is the system's choice (the second may well reach it first on a busy machine): the
    // one that ends is the second.
    AppDataFolder appdata;
    ASSERT_TRUE(appdata.write_ini("pinned=1\n"));  // the summoned panel stays open to be seen
    ASSERT_TRUE(no_dock_running());
    auto one = start_dock_program(appdata.path);
    auto other = start_dock_program(appdata.path);
    ASSERT_TRUE(one && other);
    const Process* second = nullptr;
    eventually(dock_wait_ms, [&] {
        if (one->wait(0)) second = &*one;
        if (other->wait(0)) second = &*other;
        return second != nullptr;
    });
    ASSERT_NE(second, nullptr) << "one of the two starts ends";
    EXPECT_EQ(second->wait(0), std::optional<DWORD>(0));
    const Process& first = second == &*one ? *other : *one;
    const HWND hwnd = wait_for_window(dock_class(), first.pid, dock_wait_ms);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(windows_of_class(dock_class()).size(), 1u);
    EXPECT_TRUE(eventually(dock_wait_ms, [&] {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r.right - r.left > 48 || r.bottom - r.top > 48;
    })) << "the second start summoned the first dock, which opened its panel";
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.wait(dock_wait_ms), std::optional<DWORD>(0));
}

TEST(Startup, OnlyTheExactProbeSwitchSelectsTheReport) {
    AppDataFolder appdata;
    const ProbeRun probe = run_probe(program_path(L"brimlight.exe"), {{L"APPDATA", appdata.path}});
    EXPECT_EQ(probe.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(report_fault(probe.report), std::nullopt) << probe.report;
    EXPECT_TRUE(windows_of_class(dock_class()).empty());
    EXPECT_EQ(GetFileAttributesW(appdata.ini_path().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the report writes no settings";

    for (const wchar_t* near_miss : {L"--PROBE", L"--probe=1", L"\"--probe \""}) {
        const DockProcess started = start_dock(appdata.path, near_miss);
        EXPECT_NE(started.hwnd, nullptr)
            << "argument " << narrow(near_miss) << " must start the dock";
        if (started.hwnd) {
            EXPECT_EQ(started.close(), std::optional<DWORD>(0));
        }
    }
}

TEST(Startup, ProbeRunsBesideARunningDockWithoutDisturbingIt) {
    AppDataFolder appdata;
    const DockProcess running = start_dock(appdata.path);
    ASSERT_NE(running.hwnd, nullptr);
    const ProbeRun probe = run_probe(program_path(L"brimlight.exe"), {{L"APPDATA", appdata.path}});
    EXPECT_EQ(probe.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(report_fault(probe.report), std::nullopt) << probe.report;
    EXPECT_TRUE(IsWindow(running.hwnd));
    EXPECT_FALSE(running.process.wait(0)) << "the dock must keep running";
    EXPECT_EQ(running.close(), std::optional<DWORD>(0));
}

TEST(Startup, TopmostZeroCreatesTheWindowWithoutTopmost) {
    AppDataFolder appdata;
    ASSERT_TRUE(appdata.write_ini("x=300\ny=200\ntopmost=0\n"));
    const DockProcess started = start_dock(appdata.path);
    ASSERT_NE(started.hwnd, nullptr);
    EXPECT_FALSE(GetWindowLongPtrW(started.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(started.close(), std::optional<DWORD>(0));
}

// The dock keeps what it read and writes it back in its own form at exit. Positions here lie on
// the virtual screen, so that keeping the handle on a monitor leaves them as they are.
TEST(Startup, ClosingWritesBackWhatTheFileSaid) {
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"canonical", "x=300\ny=200\npinned=0\ntopmost=1\nflow=vertical\nhidden=battery,net_up\n",
         "x=300\ny=200\npinned=0\ntopmost=1\nflow=vertical\nhidden=battery,net_up\n"},
        {"crlf and spaces", "x=300\r\ny=200\r\n  pinned = 1 \r\nflow=rtl\r\n",
         "x=300\ny=200\npinned=1\ntopmost=1\nflow=rtl\nhidden=\n"},
        {"byte-order mark loses the first key", "\xEF\xBB\xBFpinned=1\nx=300\ny=200\nflow=ltr\n",
         "x=300\ny=200\npinned=0\ntopmost=1\nflow=ltr\nhidden=\n"},
        {"repeated keys, last wins",
         "x=1\nx=300\ny=200\nflow=ltr\nflow=LTR\nhidden=cpu\nhidden=ram\n",
         "x=300\ny=200\npinned=0\ntopmost=1\nflow=vertical\nhidden=ram\n"},
        {"topmost off, hidden pieces trimmed",
         "x=+300\ny=200\ntopmost=0\nhidden= cpu , ,gpu_temp,\n",
         "x=300\ny=200\npinned=0\ntopmost=0\nflow=vertical\nhidden=cpu,gpu_temp\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataFolder appdata;
        ASSERT_TRUE(appdata.write_ini(c.file));
        const DockProcess started = start_dock(appdata.path);
        ASSERT_NE(started.hwnd, nullptr);
        EXPECT_EQ(started.close(), std::optional<DWORD>(0));
        EXPECT_EQ(appdata.read_ini(), c.expected);
    }
}

// Files whose position is unusable: everything else survives; the position is the dock's own
// choice (the default corner), so only its presence is checked.
TEST(Startup, ClosingKeepsTheRestWhenThePositionIsUnusable) {
    struct Case {
        const char* name;
        std::string file;
        std::string expected_rest;
    };
    const Case cases[] = {
        {"no file at all", "", "pinned=0\ntopmost=1\nflow=vertical\nhidden=\n"},
        {"bad numbers", "x=12px\ny=2147483648\npinned=1\nflow=ltr\n",
         "pinned=1\ntopmost=1\nflow=ltr\nhidden=\n"},
        {"y without x", "y=200\ntopmost=false\nhidden=cpu\n",
         "pinned=0\ntopmost=1\nflow=vertical\nhidden=cpu\n"},
        {"invalid UTF-8 gives all defaults", "x=300\ny=200\npinned=1\nhidden=\xC3\x28\n",
         "pinned=0\ntopmost=1\nflow=vertical\nhidden=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataFolder appdata;
        if (!c.file.empty()) {
            ASSERT_TRUE(appdata.write_ini(c.file));
        }
        const DockProcess started = start_dock(appdata.path);
        ASSERT_NE(started.hwnd, nullptr);
        EXPECT_EQ(started.close(), std::optional<DWORD>(0));
        const auto written = appdata.read_ini();
        ASSERT_TRUE(written);
        // The dock put the handle at the default corner of the primary monitor and wrote it.
        const auto monitors = current_monitors();
        ASSERT_FALSE(monitors.empty());
        const Rect work = monitors[*nearest_monitor(monitors, 0, 0)].work;
        const HandleMetrics m = handle_metrics(1.0f);
        const std::string corner = "x=" + std::to_string(work.right - (m.margin + m.size)) +
                                   "\ny=" + std::to_string(work.bottom - (m.margin + m.size)) +
                                   "\n";
        ASSERT_EQ(written->rfind(corner, 0), 0u) << *written;
        EXPECT_EQ(written->substr(corner.size()), c.expected_rest);
        const Settings back = parse_settings(*written);
        EXPECT_EQ(back.position_known, written->rfind("x=", 0) == 0);
    }
}

}  // namespace
}  // namespace brim::test
