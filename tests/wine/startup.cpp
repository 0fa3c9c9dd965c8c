// Start-up of the real dock under Wine: single instance, the "--probe" switch, the window it
// creates, and the settings file it reads at start and writes at exit.
#include <gtest/gtest.h>

#include "core/settings.hpp"
#include "harness.hpp"

namespace brim::test {
namespace {

constexpr DWORD start_wait_ms = 10000;

struct Dock {
    std::wstring appdata = fresh_folder(L"appdata");
    std::wstring ini() const { return appdata + L"\\Brimlight\\dock.ini"; }
    Environment env() const { return {{L"APPDATA", appdata}}; }
};

std::optional<Process> start_dock(const Dock& dock, const std::wstring& arguments = {}) {
    return start(program_path(L"brimlight.exe"), arguments, dock.env());
}

// Asks the dock to close as its Exit and window-close paths do, and returns its exit code.
std::optional<DWORD> close_dock(const Process& process, HWND hwnd) {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return process.wait(start_wait_ms);
}

TEST(Startup, FirstStartCreatesTheTopmostDockWindowAndASecondStartOnlySummonsIt) {
    Dock dock;
    auto first = start_dock(dock);
    ASSERT_TRUE(first);
    HWND hwnd = wait_for_window(L"Brimlight", first->pid, start_wait_ms);
    ASSERT_NE(hwnd, nullptr);

    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    EXPECT_STREQ(title, L"Quorrel System Dock");
    const LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
    EXPECT_TRUE(ex_style & WS_EX_LAYERED);
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex_style & WS_EX_NOACTIVATE);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_POPUP, WS_POPUP);

    auto second = start_dock(dock);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait(3000), std::optional<DWORD>(0));
    EXPECT_EQ(windows_of_class(L"Brimlight").size(), 1u);
    EXPECT_FALSE(first->wait(0)) << "the first dock must keep running";

    EXPECT_EQ(close_dock(*first, hwnd), std::optional<DWORD>(0));
}

TEST(Startup, OnlyTheExactProbeSwitchSelectsTheReport) {
    Dock dock;
    auto probe = start_dock(dock, L"--probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->wait(5000), std::optional<DWORD>(0));
    EXPECT_TRUE(windows_of_class(L"Brimlight").empty());
    EXPECT_EQ(GetFileAttributesW(dock.ini().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the report writes no settings";

    for (const wchar_t* near_miss : {L"--PROBE", L"--probe=1", L"\"--probe \""}) {
        auto started = start_dock(dock, near_miss);
        ASSERT_TRUE(started);
        HWND hwnd = wait_for_window(L"Brimlight", started->pid, start_wait_ms);
        EXPECT_NE(hwnd, nullptr) << "argument " << narrow(near_miss) << " must start the dock";
        if (hwnd) {
            EXPECT_EQ(close_dock(*started, hwnd), std::optional<DWORD>(0));
        }
    }
}

TEST(Startup, ProbeRunsBesideARunningDockWithoutDisturbingIt) {
    Dock dock;
    auto running = start_dock(dock);
    ASSERT_TRUE(running);
    HWND hwnd = wait_for_window(L"Brimlight", running->pid, start_wait_ms);
    ASSERT_NE(hwnd, nullptr);
    auto probe = start_dock(dock, L"--probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->wait(5000), std::optional<DWORD>(0));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(close_dock(*running, hwnd), std::optional<DWORD>(0));
}

TEST(Startup, TopmostZeroCreatesTheWindowWithoutTopmost) {
    Dock dock;
    CreateDirectoryW((dock.appdata + L"\\Brimlight").c_str(), nullptr);
    ASSERT_TRUE(write_file(dock.ini(), "x=300\ny=200\ntopmost=0\n"));
    auto started = start_dock(dock);
    ASSERT_TRUE(started);
    HWND hwnd = wait_for_window(L"Brimlight", started->pid, start_wait_ms);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(close_dock(*started, hwnd), std::optional<DWORD>(0));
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
        Dock dock;
        CreateDirectoryW((dock.appdata + L"\\Brimlight").c_str(), nullptr);
        ASSERT_TRUE(write_file(dock.ini(), c.file));
        auto started = start_dock(dock);
        ASSERT_TRUE(started);
        HWND hwnd = wait_for_window(L"Brimlight", started->pid, start_wait_ms);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(close_dock(*started, hwnd), std::optional<DWORD>(0));
        EXPECT_EQ(read_file(dock.ini()), c.expected);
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
        Dock dock;
        if (!c.file.empty()) {
            CreateDirectoryW((dock.appdata + L"\\Brimlight").c_str(), nullptr);
            ASSERT_TRUE(write_file(dock.ini(), c.file));
        }
        auto started = start_dock(dock);
        ASSERT_TRUE(started);
        HWND hwnd = wait_for_window(L"Brimlight", started->pid, start_wait_ms);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(close_dock(*started, hwnd), std::optional<DWORD>(0));
        const auto written = read_file(dock.ini());
        ASSERT_TRUE(written);
        std::string rest = *written;
        // Drop the x= and y= lines the dock may have chosen itself.
        for (const char* key : {"x=", "y="}) {
            if (rest.rfind(key, 0) == 0) rest.erase(0, rest.find('\n') + 1);
        }
        EXPECT_EQ(rest, c.expected_rest);
        const Settings back = parse_settings(*written);
        EXPECT_EQ(back.position_known, written->rfind("x=", 0) == 0);
    }
}

}  // namespace
}  // namespace brim::test
