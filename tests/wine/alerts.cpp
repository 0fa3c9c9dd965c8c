// The in-process dock's notifications of a gauge that stays critical: what it hands the shell
// through the tray icon after its refreshes, what it does in each of the user's quiet states, and
// the context menu's item that turns them off and on, saved in dock.ini.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/alerts.hpp"
#include "core/context_menu.hpp"
#include "core/refresh.hpp"
#include "dock/context_menu.hpp"
#include "dock/dock_state.hpp"
#include "dock/metrics.hpp"
#include "dock/refresh.hpp"
#include "dock/syscalls.hpp"
#include "dock/view.hpp"
#include "support/allocations.hpp"
#include "support/files.hpp"
#include "support/localdock.hpp"
#include "support/menus.hpp"

namespace brim::test {
namespace {

// The system's readers, but for steady readings of the load, memory and battery (the host's own
// may be anything) and a CPU temperature service that answers 97 °C: critical at once.
struct HotReaders {
    MetricReaders readers = system_readers();
    HotReaders() {
        readers.cpu_load = [](CpuSampler&) { return std::optional<double>(20.0); };
        readers.memory = [] {
            return std::optional<MemoryUse>(MemoryUse{4ull << 30, 16ull << 30});
        };
        readers.battery = [] { return std::optional<Battery>(); };
        readers.cpu_temp = [] { return CpuTempQuery{CpuTempReply{97.0, {}}, 0}; };
    }
};

// A notification the dock handed the shell.
struct Shown {
    UINT flags = 0;
    std::wstring title, text;
    DWORD info_flags = 0;
};

// The shell's tray icon calls answered in turn from a script (TRUE once it runs out, as a shell
// with the icon in place answers), each call's message and each notification recorded, for the
// life of this object.
class ScriptedShell {
public:
    explicit ScriptedShell(std::vector<BOOL> answers = {}) {
        answers_ = std::move(answers);
        messages.clear();
        shown.clear();
        syscalls().shell_notify_icon = &answer;
    }
    ~ScriptedShell() { syscalls().shell_notify_icon = Syscalls{}.shell_notify_icon; }
    ScriptedShell(const ScriptedShell&) = delete;
    ScriptedShell& operator=(const ScriptedShell&) = delete;
    static inline std::vector<DWORD> messages;
    static inline std::vector<Shown> shown;  // every modification, refused or not

private:
    static BOOL WINAPI answer(DWORD message, PNOTIFYICONDATAW nid) {
        messages.push_back(message);
        if (message == NIM_MODIFY && nid)
            shown.push_back({nid->uFlags, nid->szInfoTitle, nid->szInfo, nid->dwInfoFlags});
        if (answers_.empty()) return TRUE;
        const BOOL a = answers_.front();
        answers_.erase(answers_.begin());
        return a;
    }
    static inline std::vector<BOOL> answers_;
};

// Records every modification of the tray icon the dock asks for, each taken.
struct ShellCalls {
    ScriptedShell shell;
    std::vector<Shown>& shown = ScriptedShell::shown;
};

// The user's notification state as the shell would report it, for the life of this object.
class NotificationState {
public:
    NotificationState(QUERY_USER_NOTIFICATION_STATE state, HRESULT result) {
        state_ = state;
        result_ = result;
        syscalls().query_notification_state = &answer;
    }
    ~NotificationState() {
        syscalls().query_notification_state = Syscalls{}.query_notification_state;
    }
    NotificationState(const NotificationState&) = delete;
    NotificationState& operator=(const NotificationState&) = delete;
    static inline int asked = 0;

private:
    static HRESULT WINAPI answer(QUERY_USER_NOTIFICATION_STATE* state) {
        ++asked;
        if (SUCCEEDED(result_)) *state = state_;
        return result_;
    }
    static inline QUERY_USER_NOTIFICATION_STATE state_ = QUNS_ACCEPTS_NOTIFICATIONS;
    static inline HRESULT result_ = S_OK;
};

// Refreshes the dock's state at each of these ticks, everything slow read each time (the service
// asked again however soon after start-up), with the drive gauges left out (the host's drives may
// be anything).
void refresh_at(const LocalDock& dock, std::initializer_list<std::uint64_t> ticks) {
    DockState& s = dock.state();
    for (const std::uint64_t now : ticks) {
        s.metrics.drive_levels.clear();
        s.metrics.disk_temp_levels.clear();
        s.metrics.last_cpu_temp_try_ms.reset();
        refresh(s, now, true);
    }
}

TEST(Notifications, AGaugeCriticalForAMinuteIsShownFromTheTrayIconOnce) {
    LocalDock dock(pinned_at(900, 500), L"alerts");
    ASSERT_NE(dock.hwnd, nullptr);
    HotReaders hot;
    dock.state().readers = &hot.readers;
    const NotificationState accepts(QUNS_ACCEPTS_NOTIFICATIONS, S_OK);
    ShellCalls calls;

    const std::uint64_t t = 1000000;
    refresh_at(dock, {t, t + 20000, t + 40000, t + 59999});
    EXPECT_TRUE(calls.shown.empty()) << "59.999 s critical";
    refresh_at(dock, {t + 60000});
    ASSERT_EQ(calls.shown.size(), 1u);
    EXPECT_EQ(calls.shown[0].flags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(calls.shown[0].title, L"CPU temperature is critical");
    EXPECT_EQ(calls.shown[0].text, L"97 \u00B0C for 1 min");
    EXPECT_EQ(calls.shown[0].info_flags,
              static_cast<DWORD>(NIIF_WARNING | NIIF_RESPECT_QUIET_TIME));

    refresh_at(dock, {t + 62000, t + 80000, t + 100000});
    EXPECT_EQ(calls.shown.size(), 1u) << "once for the episode";
}

// A notification refused because the icon is gone: the icon is added again (with the version
// whose callback the keyboard's selection needs) and the notification tried once more; refused
// again, the episode is not over, and the next refresh tries again instead of keeping the gauge
// silent for five minutes.
TEST(Notifications, ANotificationTheShellRefusesAddsTheIconAgainAndIsNotLost) {
    const struct {
        const char* name;
        std::vector<BOOL> answers;
        std::vector<DWORD> at_the_minute, next_refresh;
    } cases[] = {
        {"shown after the icon is added again",
         {FALSE, TRUE, TRUE, TRUE},
         {NIM_MODIFY, NIM_ADD, NIM_SETVERSION, NIM_MODIFY},
         {}},
        {"refused twice, shown at the next refresh",
         {FALSE, TRUE, TRUE, FALSE},
         {NIM_MODIFY, NIM_ADD, NIM_SETVERSION, NIM_MODIFY},
         {NIM_MODIFY}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalDock dock(pinned_at(900, 500), L"alerts-refused");
        ASSERT_NE(dock.hwnd, nullptr);
        HotReaders hot;
        dock.state().readers = &hot.readers;
        const NotificationState accepts(QUNS_ACCEPTS_NOTIFICATIONS, S_OK);
        const std::uint64_t t = 1000000;
        refresh_at(dock, {t, t + 30000});
        const ScriptedShell shell(c.answers);
        refresh_at(dock, {t + 60000});
        EXPECT_EQ(ScriptedShell::messages, c.at_the_minute);
        ScriptedShell::messages.clear();
        refresh_at(dock, {t + 62000});
        EXPECT_EQ(ScriptedShell::messages, c.next_refresh);
        ScriptedShell::messages.clear();
        refresh_at(dock, {t + 64000, t + 90000});
        EXPECT_TRUE(ScriptedShell::messages.empty()) << "shown once for the episode";
    }
}

TEST(Notifications, NoneIsShownOrKeptWhileTheUserIsNotToBeDisturbed) {
    LocalDock dock(pinned_at(900, 500), L"alerts-quiet");
    ASSERT_NE(dock.hwnd, nullptr);
    HotReaders hot;
    dock.state().readers = &hot.readers;
    const struct {
        QUERY_USER_NOTIFICATION_STATE state;
        HRESULT result;
        bool shown;
    } cases[] = {
        {QUNS_ACCEPTS_NOTIFICATIONS, S_OK, true},
        {QUNS_NOT_PRESENT, S_OK, false},
        {QUNS_BUSY, S_OK, false},
        {QUNS_RUNNING_D3D_FULL_SCREEN, S_OK, false},
        {QUNS_PRESENTATION_MODE, S_OK, false},
        {QUNS_QUIET_TIME, S_OK, false},
        {QUNS_APP, S_OK, false},
        // The shell cannot say: shown, and the shell's own quiet rules still hold it back.
        {QUNS_BUSY, E_FAIL, true},
        {QUNS_BUSY, E_NOTIMPL, true},
    };
    std::uint64_t t = 1000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", result " << c.result);
        dock.state().alerts = Alerts{};
        ShellCalls calls;
        {
            const NotificationState quiet(c.state, c.result);
            NotificationState::asked = 0;
            refresh_at(dock, {t, t + 30000, t + 60000});
            EXPECT_EQ(NotificationState::asked, 1) << "asked when one is due";
            EXPECT_EQ(calls.shown.size(), c.shown ? 1u : 0u);
        }
        // The quiet state over, the skipped one is not shown later.
        const NotificationState accepts(QUNS_ACCEPTS_NOTIFICATIONS, S_OK);
        refresh_at(dock, {t + 90000, t + 120000, t + 150000, t + 180000});
        EXPECT_EQ(calls.shown.size(), c.shown ? 1u : 0u);
        t += 1000000;
    }
}

// The table's own entry finds shell32's function: Wine's answers that the user accepts them.
TEST(Notifications, TheUsersStateIsAskedOfShell32) {
    QUERY_USER_NOTIFICATION_STATE state = QUNS_NOT_PRESENT;
    EXPECT_EQ(Syscalls{}.query_notification_state(&state), S_OK);
    EXPECT_EQ(state, QUNS_ACCEPTS_NOTIFICATIONS);
}

// Stepping the episodes of every kind of gauge, drives and disks among them, some at warning,
// allocates nothing while none is due: the refresh runs it on every tick.
TEST(Notifications, StepsWithNoneDueAllocateNothing) {
    MetricsSnapshot m;
    m.cpu_level.level = level_warning;
    m.cpu_temp_level.level = level_normal;
    m.drives = {DriveSpace{100, 15, "NVMe", 'C'}, DriveSpace{100, 50, "USB", 'E'}};
    m.drive_levels = {DriveLevel{'C'}, DriveLevel{'E'}};
    m.drive_levels[0].tracker.level = level_warning;
    m.drive_levels[1].tracker.level = level_normal;
    m.disk_temps = {DriveTemp{0, 50.0}, DriveTemp{1, 75.0}};
    m.disk_temp_levels = {DiskTempLevel{0}, DiskTempLevel{1}};
    m.disk_temp_levels[0].tracker.level = level_normal;
    m.disk_temp_levels[1].tracker.level = level_warning;
    Settings settings;
    settings.hidden = {"net_up", "drive7"};
    Alerts alerts;
    const std::uint64_t before = allocations();
    std::size_t due = 0;
    for (std::uint64_t now = 0; now < 2000000; now += 2000)
        due += step_alerts(alerts, m, settings, true, now).size();
    EXPECT_EQ(due, 0u);
    EXPECT_EQ(allocations() - before, 0u) << "blocks allocated over 1000 steps";
}

// The item as the open context menu shows it.
std::optional<ShownItem> notify_item(const LocalDock& dock) {
    MenuReader reader(dock.hwnd);
    show_context_menu(dock.hwnd);
    for (const ShownItem& item : reader.take().items) {
        if (item.id == command::notify) return item;
    }
    return std::nullopt;
}

TEST(Notifications, TheMenuItemTurnsThemOffAndOnAndIsSaved) {
    LocalDock dock(at(900, 500), L"alerts-menu");
    ASSERT_NE(dock.hwnd, nullptr);
    const std::wstring ini = dock.appdata + L"\\Brimlight\\dock.ini";

    const auto on = notify_item(dock);
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->text, L"Notify when critical");
    EXPECT_TRUE(on->state & MFS_CHECKED) << "on by default";

    run_menu_command(dock.hwnd, command::notify, {});
    EXPECT_FALSE(dock.state().settings.notify);
    EXPECT_EQ(read_file(ini),
              "x=900\ny=500\npinned=0\ntopmost=1\nflow=vertical\nhidden=\nnotify=0\n");
    const auto off = notify_item(dock);
    ASSERT_TRUE(off.has_value());
    EXPECT_FALSE(off->state & MFS_CHECKED);

    run_menu_command(dock.hwnd, command::notify, {});
    EXPECT_TRUE(dock.state().settings.notify);
    EXPECT_EQ(read_file(ini), "x=900\ny=500\npinned=0\ntopmost=1\nflow=vertical\nhidden=\n");
    const auto again = notify_item(dock);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->state & MFS_CHECKED);

    // While they are off, a gauge critical for a minute shows nothing.
    run_menu_command(dock.hwnd, command::notify, {});
    HotReaders hot;
    dock.state().readers = &hot.readers;
    const NotificationState accepts(QUNS_ACCEPTS_NOTIFICATIONS, S_OK);
    ShellCalls calls;
    const std::uint64_t t = 1000000;
    refresh_at(dock, {t, t + 30000, t + 60000, t + 90000});
    EXPECT_TRUE(calls.shown.empty());
}

}  // namespace
}  // namespace brim::test
