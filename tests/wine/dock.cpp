// The real dock under Wine, driven from outside as a user would: clicks and drags sent to its
// window, the cursor moved, its context menu worked with the keyboard, and what it shows, saves
// and registers read back. Screenshots of the main faces are kept in dock-artefacts/.
#include <gtest/gtest.h>

#include <functional>

#include "core/context_menu.hpp"
#include "core/interaction.hpp"
#include "png/png.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "support/pictures.hpp"

#include <shellapi.h>

namespace brim::test {
namespace {

const std::string artefacts = "dock-artefacts/";

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LPARAM client_point(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// One running dock with settings of its own.
struct RunningDock {
    AppDataFolder appdata;
    DockProcess started;
    HWND hwnd = nullptr;

    explicit RunningDock(const std::string& ini = {}) {
        if (!ini.empty()) appdata.write_ini(ini);
        started = start_dock(appdata.path);
        hwnd = started.hwnd;
        note_handle();
    }
    RunningDock(const RunningDock&) = delete;
    RunningDock& operator=(const RunningDock&) = delete;

    std::wstring ini_path() const { return appdata.ini_path(); }
    Settings settings() const { return parse_settings(appdata.read_ini().value_or("")); }
    RECT rect() const { return window_rect(hwnd); }
    int width() const { return rect().right - rect().left; }
    LONG_PTR ex_style() const { return GetWindowLongPtrW(hwnd, GWL_EXSTYLE); }

    // The handle's top-left corner on the screen: where the closed window stands.
    POINT handle{};
    void note_handle() { handle = {rect().left, rect().top}; }
    POINT handle_centre_client() const {
        return {handle.x - rect().left + 24, handle.y - rect().top + 24};
    }

    // Mouse messages are posted, as the system queues real input: a message sent from another
    // process may be handled while the dock waits inside a handler, where it finds the state in
    // use. The press is known to be taken once the dock holds the mouse capture.
    bool captured() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) &&
               info.hwndCapture == hwnd;
    }
    void post(UINT message, WPARAM wparam, POINT at) const {
        PostMessageW(hwnd, message, wparam, client_point(at.x, at.y));
    }
    void press(POINT at) const {
        POINT screen = at;
        ClientToScreen(hwnd, &screen);
        SetCursorPos(screen.x, screen.y);
        post(WM_LBUTTONDOWN, MK_LBUTTON, at);
        eventually(3000, [&] { return captured(); });
    }
    // The dock lets the capture go as it takes the release, and then acts on it.
    void release(POINT at) const {
        post(WM_LBUTTONUP, 0, at);
        eventually(3000, [&] { return !captured(); });
        dock_caught_up(hwnd);
    }

    void click(POINT at) const {
        press(at);
        release(at);
    }
    void click_handle() const { click(handle_centre_client()); }

    // Press at one client point, move the cursor by (dx, dy), release there.
    void drag(POINT from, int dx, int dy) const {
        press(from);
        POINT screen = from;
        ClientToScreen(hwnd, &screen);
        SetCursorPos(screen.x + dx, screen.y + dy);
        const POINT to{from.x + dx, from.y + dy};
        post(WM_MOUSEMOVE, MK_LBUTTON, to);
        release(to);
    }

    bool open() const { return width() > 48; }
};

TEST(Dock, AClickOnTheHandleOpensThePanelAndASecondClickClosesIt) {
    RunningDock dock;
    ASSERT_NE(dock.hwnd, nullptr);
    const RECT closed = dock.rect();
    EXPECT_EQ(closed.right - closed.left, 48);
    EXPECT_TRUE(dock.ex_style() & WS_EX_NOACTIVATE);
    save_screenshot(artefacts, "closed",
                    {closed.left - 8, closed.top - 8, closed.right + 8, closed.bottom + 8});

    dock.click_handle();
    EXPECT_TRUE(eventually(3000, [&] { return dock.open(); }));
    EXPECT_FALSE(dock.ex_style() & WS_EX_NOACTIVATE) << "the open dock is activatable";
    const RECT opened = dock.rect();
    EXPECT_GT(opened.bottom - opened.top, 48);

    dock.click_handle();
    EXPECT_TRUE(eventually(3000, [&] { return !dock.open(); }));
    EXPECT_TRUE(dock.ex_style() & WS_EX_NOACTIVATE);
    EXPECT_TRUE(same_rect(dock.rect(), closed));
}

TEST(Dock, PressingOnTheHandleAndReleasingOutsideDoesNothing) {
    RunningDock dock;
    ASSERT_NE(dock.hwnd, nullptr);
    const POINT c = dock.handle_centre_client();
    dock.press(c);
    dock.release({c.x + 30, c.y + 30});  // the cursor did not move: no drag
    EXPECT_FALSE(dock.open());
}

TEST(Dock, ADragBeyondTheThresholdMovesTheDockAndSavesAtOnce) {
    RunningDock dock("x=900\ny=500\n");
    ASSERT_NE(dock.hwnd, nullptr);
    const RECT before = dock.rect();
    EXPECT_EQ(before.left, 900);

    // 5 px at scale 1 is within the threshold: no drag, so the press and release are a click.
    dock.drag(dock.handle_centre_client(), 5, 5);
    EXPECT_TRUE(eventually(2000, [&] { return dock.open(); }));
    dock.click_handle();
    EXPECT_TRUE(eventually(2000, [&] { return !dock.open(); }));
    EXPECT_TRUE(same_rect(dock.rect(), before)) << "the handle did not move";

    dock.drag(dock.handle_centre_client(), -120, 40);
    EXPECT_TRUE(eventually(2000, [&] { return dock.rect().left == 780; }));
    dock.note_handle();
    const Settings saved = dock.settings();
    EXPECT_TRUE(saved.position_known);
    EXPECT_EQ(saved.x, 780);
    EXPECT_EQ(saved.y, 540);
}

TEST(Dock, ASecondStartSummonsAndOpensTheRunningDock) {
    RunningDock dock;
    ASSERT_NE(dock.hwnd, nullptr);
    auto second = start_dock_program(dock.appdata.path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait(5000), std::optional<DWORD>(0));
    EXPECT_TRUE(eventually(3000, [&] { return dock.open(); }));
}

}  // namespace
}  // namespace brim::test

namespace brim::test {
namespace {

// The dock's thread as the system sees it: its capture, and whether a menu's loop runs in it.
GUITHREADINFO gui_thread(const RunningDock& dock) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dock.hwnd, nullptr), &info);
    return info;
}

// The open popup menu of the dock's thread, if one is shown.
HWND popup_menu_window(const RunningDock& dock) {
    for (HWND w : windows_of_class(L"#32768")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == dock.started.process.pid && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// The right click that opens the context menu: on the dock's window, or on its tray icon (the
// shell's callback message, the mouse message in its low word).
enum class RightClick { window, tray_icon };

// Opens the context menu with a right click and returns its window once the menu's loop takes
// messages, so that the keys posted after it go to the menu and not to the dock's window. The loop
// answers a message sent to the menu's window only while it runs.
HWND open_context_menu(const RunningDock& dock, RightClick on = RightClick::window) {
    SetCursorPos(300, 300);  // the menu opens here, with no item under the pointer yet
    // The window shows before start-up has finished (the tray icon comes after it): the click is
    // posted once the dock waits in its message loop, so that the wait below is the menu's alone.
    WaitForInputIdle(dock.started.process.handle.get(), dock_wait_ms);
    // On the bare virtual display (no window manager) a menu can lose the focus as it opens and
    // end at once, before its loop took a message. The click is posted again only once that menu
    // has gone, so that no second menu opens inside the first one's loop; a dock whose click never
    // opens a menu still fails here.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!dock_caught_up(dock.hwnd)) return nullptr;
        if (on == RightClick::window)
            PostMessageW(dock.hwnd, WM_RBUTTONUP, 0, 0);
        else
            PostMessageW(dock.hwnd, MSG_TRAY, 1, WM_RBUTTONUP);
        HWND window = nullptr;
        const bool looping = eventually(3000, [&] {
            window = popup_menu_window(dock);
            return window && (gui_thread(dock).flags & GUI_INMENUMODE);
        });
        DWORD_PTR answer = 0;
        if (looping && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &answer))
            return window;
        const bool gone = eventually(3000, [&] {
            return popup_menu_window(dock) == nullptr && !(gui_thread(dock).flags & GUI_INMENUMODE);
        });
        if (!gone) return nullptr;
    }
    return nullptr;
}

// Keys for the menu: its modal loop reads the dock thread's queue, one key after the other.
void key(const RunningDock& dock, UINT vk) {
    PostMessageW(dock.hwnd, WM_KEYDOWN, vk, 0);
    PostMessageW(dock.hwnd, WM_KEYUP, vk, 0xC0000000);
}

// Chooses the item of a command in the open context menu; false when the menu has no such item.
// Home first: the menu opens under the cursor, which may already have selected an item.
bool choose(const RunningDock& dock, std::uint32_t id) {
    const std::optional<int> steps = menu_steps_to(id);
    if (!steps) return false;
    key(dock, VK_HOME);
    for (int i = 0; i < *steps; ++i)
        key(dock, VK_DOWN);
    key(dock, VK_RETURN);
    return true;
}

// The menu has gone and the dock has done what its choice asked.
bool menu_closed(const RunningDock& dock) {
    return eventually(3000,
                      [&] {
                          return popup_menu_window(dock) == nullptr &&
                                 !(gui_thread(dock).flags & GUI_INMENUMODE);
                      }) &&
           dock_caught_up(dock.hwnd);
}

// Chooses a command's item from a context menu opened for it until the choice shows its effect
// (the dock has run the command by the time its menu has gone). Under load, Wine now and then
// ends the menu after its loop has begun taking messages but before the keys reach it (seen in
// 2 of 10 runs on one shared core): the choice then did nothing, and it is made again, at most
// three times. A dock whose command never takes effect still fails.
bool choose_until(const RunningDock& dock, std::uint32_t id, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!open_context_menu(dock) || !choose(dock, id)) return false;
        menu_closed(dock);  // false for the Exit command: the dock has gone
        if (done()) return true;
    }
    return false;
}

TEST(DockMenu, ShowsItsItemsAndDismissingItChangesNothing) {
    RunningDock dock("x=900\ny=500\nhidden=ram\n");
    ASSERT_NE(dock.hwnd, nullptr);
    const HWND window = open_context_menu(dock);
    ASSERT_NE(window, nullptr);
    save_screenshot(artefacts, "context_menu", window_rect(window));
    // The items themselves are the core's menu model (unit-tested); Wine keeps menu handles to
    // their process, so here the menu is only looked at and dismissed.

    const auto before = read_file(dock.ini_path());
    key(dock, VK_ESCAPE);
    EXPECT_TRUE(menu_closed(dock));
    EXPECT_EQ(read_file(dock.ini_path()), before);
    EXPECT_TRUE(IsWindow(dock.hwnd));
}

TEST(DockMenu, PinAndAlwaysOnTopFollowAtOnce) {
    RunningDock dock("x=900\ny=500\n");
    ASSERT_NE(dock.hwnd, nullptr);
    const auto topmost = [&] { return (dock.ex_style() & WS_EX_TOPMOST) != 0; };
    ASSERT_TRUE(choose_until(dock, command::pin, [&] { return dock.settings().pinned; }));
    EXPECT_TRUE(dock.settings().pinned);

    ASSERT_TRUE(choose_until(dock, command::topmost, [&] { return !topmost(); }));
    EXPECT_FALSE(topmost());
    EXPECT_FALSE(dock.settings().topmost);
    ASSERT_TRUE(choose_until(dock, command::topmost, topmost));
    EXPECT_TRUE(topmost());
    EXPECT_TRUE(dock.settings().topmost);
}

TEST(DockMenu, NotifyWhenCriticalIsSavedAfterTheKeysOfAnOlderFile) {
    // A file without the key: notifications are on, and the file keeps every byte it had.
    const std::string older = "x=900\ny=500\npinned=0\ntopmost=1\nflow=vertical\nhidden=ram\n";
    RunningDock dock(older);
    ASSERT_NE(dock.hwnd, nullptr);
    EXPECT_TRUE(choose_until(dock, command::notify,
                             [&] { return read_file(dock.ini_path()) == older + "notify=0\n"; }));
    EXPECT_TRUE(
        choose_until(dock, command::notify, [&] { return read_file(dock.ini_path()) == older; }));
}

TEST(Dock, TheOpenPanelInEachFlowLiesBesideTheHandle) {
    const struct {
        const char* flow;
        bool beside;  // rows open beside the handle, the column above or below it
    } flows[] = {{"vertical", false}, {"ltr", true}, {"rtl", true}};
    for (const auto& f : flows) {
        SCOPED_TRACE(f.flow);
        RunningDock dock(std::string("x=900\ny=500\npinned=1\nflow=") + f.flow + "\n");
        ASSERT_NE(dock.hwnd, nullptr);
        const RECT closed = dock.rect();
        dock.click_handle();
        ASSERT_TRUE(eventually(3000, [&] { return dock.open(); }));
        // The picture has the drive gauges when the drive worker's first report came before the
        // click; nothing outside the dock tells when it comes, and the checks do not need them.
        const RECT open = dock.rect();
        save_screenshot(artefacts, std::string("open_") + f.flow, open);
        if (f.beside) {
            EXPECT_GT(open.right - open.left, 2 * 48);
            EXPECT_TRUE(open.left < closed.left || open.right > closed.right);
        } else {
            EXPECT_GT(open.bottom - open.top, 2 * 48);
            EXPECT_TRUE(open.top < closed.top || open.bottom > closed.bottom);
        }
    }
}

// Submenu commands (gauges, flows) are driven in-process (dockproc.cpp): under Wine a submenu
// opened from the keyboard takes the foreground and ends the menu, which Windows does not do.

TEST(DockMenu, StartWithWindowsWritesAndRemovesTheRunValue) {
    RunningDock dock("x=900\ny=500\n");
    ASSERT_NE(dock.hwnd, nullptr);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, autostart_run_key, autostart_value_name);
    auto value = [&]() -> std::optional<std::wstring> {
        wchar_t data[1024];
        DWORD size = sizeof data;
        if (RegGetValueW(HKEY_CURRENT_USER, autostart_run_key, autostart_value_name, RRF_RT_REG_SZ,
                         nullptr, data, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(data);
    };
    ASSERT_TRUE(choose_until(dock, command::autostart, [&] { return value().has_value(); }));
    EXPECT_EQ(value(), L"\"" + program_path(L"brimlight.exe") + L"\"");

    ASSERT_TRUE(choose_until(dock, command::autostart, [&] { return !value().has_value(); }));
    EXPECT_FALSE(value().has_value());
}

TEST(DockMenu, ExitWritesTheSettingsAndEndsWithZero) {
    RunningDock dock("x=900\ny=500\nhidden=ram,ram\n");
    ASSERT_NE(dock.hwnd, nullptr);
    dock.click_handle();
    ASSERT_TRUE(eventually(3000, [&] { return dock.open(); }));
    ASSERT_TRUE(choose_until(dock, command::exit,
                             [&] { return dock.started.process.wait(dock_wait_ms).has_value(); }));
    EXPECT_EQ(dock.started.process.wait(0), std::optional<DWORD>(0));
    EXPECT_EQ(read_file(dock.ini_path()),
              "x=900\ny=500\npinned=0\ntopmost=1\nflow=vertical\nhidden=ram,ram\n");
}

}  // namespace
}  // namespace brim::test

namespace brim::test {
namespace {

TEST(DockTray, TheIconIsAddedAndAddedAgainWhenTheTaskbarComesBack) {
    RunningDock dock;
    ASSERT_NE(dock.hwnd, nullptr);
    EXPECT_TRUE(eventually(3000, [&] { return tray_icon_present(dock.hwnd); }));

    // As after an Explorer restart: the shell has forgotten the icon, then says so.
    NOTIFYICONDATAW gone = tray_record(dock.hwnd);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
    EXPECT_FALSE(tray_icon_present(dock.hwnd));
    PostMessageW(dock.hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(eventually(3000, [&] { return tray_icon_present(dock.hwnd); }));

    // Closing the dock removes it.
    const HWND hwnd = dock.hwnd;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    ASSERT_EQ(dock.started.process.wait(5000), std::optional<DWORD>(0));
    EXPECT_FALSE(tray_icon_present(hwnd));
}

// When the session ends, Windows may end the process as soon as the dock has answered
// WM_ENDSESSION: by then its settings are written and its tray icon is gone, and it ends by
// itself with exit code 0. A session end that was called off leaves it running as it was.
TEST(DockTray, TheSessionsEndSavesTheSettingsRemovesTheIconAndEnds) {
    for (const bool ending : {true, false}) {
        SCOPED_TRACE(ending ? "ending" : "called off");
        RunningDock dock("x=900\ny=500\n");
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(eventually(3000, [&] { return tray_icon_present(dock.hwnd); }));
        // Written again only by what the message does.
        ASSERT_TRUE(DeleteFileW(dock.ini_path().c_str()));
        const HWND hwnd = dock.hwnd;
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutW(hwnd, WM_ENDSESSION, ending, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                        dock_wait_ms, &answer));
        if (ending) {
            EXPECT_EQ(read_file(dock.ini_path()),
                      std::optional<std::string>(
                          "x=900\ny=500\npinned=0\ntopmost=1\nflow=vertical\nhidden=\n"));
            EXPECT_FALSE(tray_icon_present(hwnd));
            EXPECT_EQ(dock.started.process.wait(dock_wait_ms), std::optional<DWORD>(0));
        } else {
            EXPECT_FALSE(read_file(dock.ini_path()).has_value());
            EXPECT_TRUE(tray_icon_present(hwnd));
            EXPECT_TRUE(IsWindow(hwnd));
        }
    }
}

// Pinned: the point here is the summon, not Wine's focus changes, which can close an unpinned
// panel by deactivation at any time on a display without a window manager.
TEST(DockTray, ALeftClickSummonsTheDockAndOtherMouseMessagesDoNothing) {
    RunningDock dock("pinned=1\n");
    ASSERT_NE(dock.hwnd, nullptr);
    // Sent rather than posted, so that each one has been handled when the call returns; the dock is
    // idle here and takes them as it takes posted ones.
    const auto tray = [&](UINT mouse) {
        DWORD_PTR answer = 0;
        return SendMessageTimeoutW(dock.hwnd, MSG_TRAY, 1, mouse, SMTO_NORMAL, dock_wait_ms,
                                   &answer) != 0;
    };
    for (UINT ignored : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MBUTTONUP, WM_RBUTTONDOWN})
        ASSERT_TRUE(tray(ignored));
    EXPECT_FALSE(dock.open());
    ASSERT_TRUE(tray(WM_LBUTTONUP));
    EXPECT_TRUE(eventually(3000, [&] { return dock.open(); }));
    save_screenshot(artefacts, "pinned", dock.rect());
    ASSERT_TRUE(tray(WM_LBUTTONUP));  // a double click's second release
    EXPECT_TRUE(dock.open()) << "a summon of the open dock keeps it open";
}

TEST(DockTray, ARightClickOpensTheContextMenu) {
    RunningDock dock("x=900\ny=500\n");
    ASSERT_NE(dock.hwnd, nullptr);
    // Wine may end a menu as it opens, so the icon is clicked again (at most three times) once such
    // a menu has gone; an icon whose right click opens nothing still fails here.
    ASSERT_NE(open_context_menu(dock, RightClick::tray_icon), nullptr) << "the menu is shown";
    // Pin from this menu: it is the context menu, with its commands.
    ASSERT_TRUE(choose(dock, command::pin));
    ASSERT_TRUE(menu_closed(dock));
    EXPECT_TRUE(eventually(2000, [&] { return dock.settings().pinned; }));
}

// The open panel's three buttons, clicked as a user clicks them: each opens its menu over itself.
TEST(DockPanel, EachButtonOpensItsMenu) {
    RunningDock dock("x=900\ny=500\npinned=1\n");
    ASSERT_NE(dock.hwnd, nullptr);
    dock.click_handle();
    ASSERT_TRUE(eventually(3000, [&] { return dock.open(); }));
    // The column panel lies above or below the handle, which stays at (900, 500).
    const RECT r = dock.rect();
    const HandleMetrics m = handle_metrics(1.0f);
    const std::int32_t handle_top = 500 - r.top;
    const Rect panel = handle_top > 0 ? Rect{0, 0, r.right - r.left, handle_top - m.gap}
                                      : Rect{0, m.size + m.gap, r.right - r.left, r.bottom - r.top};
    for (const DockButton button : dock_buttons) {
        SCOPED_TRACE(button_order(button));
        const PointF c = button_centre(Flow::column, 1.0f, panel, button);
        const POINT at{static_cast<LONG>(c.x), static_cast<LONG>(c.y)};
        dock.click(at);
        HWND menu = nullptr;
        ASSERT_TRUE(eventually(5000, [&] {
            menu = popup_menu_window(dock);
            return menu && (gui_thread(dock).flags & GUI_INMENUMODE);
        })) << "a click on the button opens its menu";
        RECT shown{};
        GetWindowRect(menu, &shown);
        POINT screen = at;
        ClientToScreen(dock.hwnd, &screen);
        if (button != DockButton::menu) {
            // A quick menu stands over its button.
            EXPECT_NEAR((shown.left + shown.right) / 2, screen.x, 2);
        }
        key(dock, VK_ESCAPE);
        ASSERT_TRUE(menu_closed(dock));
        EXPECT_TRUE(dock.open());
    }
}

}  // namespace
}  // namespace brim::test
