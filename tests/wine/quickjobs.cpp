// The quick menus' job runner inside the test program: a worker's thread held back at its start,
// so that what the runner keeps of the thread and what it hands to it can be seen before the
// thread runs and what the thread does with them after; and the end of a job in the in-process
// dock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/allocations.hpp"
#include "core/bluetooth.hpp"
#include "core/messages.hpp"
#include "core/prompt.hpp"
#include "core/refresh.hpp"
#include "core/wifi.hpp"
#include "core/worker.hpp"
#include "dock/dock_state.hpp"
#include "dock/mailbox.hpp"
#include "dock/metrics.hpp"
#include "dock/quick_jobs.hpp"
#include "dock/quick_menu.hpp"
#include "dock/syscalls.hpp"
#include "support/localdock.hpp"
#include "support/menus.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "win/win32.hpp"

namespace brim::test {
namespace {

// CreateThread in the table of system calls, for the life of this object, made so that the
// thread starts suspended and the test holds a handle of its own to it.
struct HeldThreads {
    static inline HANDLE given = nullptr;  // the handle the caller got
    static inline HANDLE own = nullptr;    // the test's own, to the same thread
    static inline void* parameter = nullptr;

    static HANDLE WINAPI create(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                                LPTHREAD_START_ROUTINE start, LPVOID p, DWORD flags, LPDWORD id) {
        parameter = p;
        given = CreateThread(security, stack, start, p, flags | CREATE_SUSPENDED, id);
        if (given)
            DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &own, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        return given;
    }

    HeldThreads() {
        given = own = nullptr;
        parameter = nullptr;
        syscalls().create_thread = create;
    }
    ~HeldThreads() { syscalls().create_thread = Syscalls{}.create_thread; }
    HeldThreads(const HeldThreads&) = delete;
    HeldThreads& operator=(const HeldThreads&) = delete;
};

TEST(QuickJobs, AStartedWorkerLeavesNoThreadHandleAndItsRecordToTheThread) {
    worker_results().clear();
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    BluetoothDevice device;
    device.name = "Headset";
    device.address = 0xA1;
    device.paired = true;  // with Wine's own library: no radio, and so a failed job at once
    UniqueHandle thread;
    {
        HeldThreads threads;
        forget_freed();
        start_quick_job(window, {BluetoothJob::Kind::pair, device});
        thread = UniqueHandle(HeldThreads::own);
    }
    ASSERT_TRUE(thread);
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(HeldThreads::given, &flags))
        << "the runner keeps no handle of the thread it started";
    EXPECT_FALSE(was_freed(HeldThreads::parameter)) << "the job's record is the thread's";
    EXPECT_TRUE(worker_results().empty()) << "the job ends only when its thread runs";

    ResumeThread(thread.get());
    ASSERT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(was_freed(HeldThreads::parameter)) << "the thread frees the record at its end";
    const std::unique_ptr<WorkerResult> result = worker_results().take();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind, result_kind::failed);
    EXPECT_EQ(result->source, result_source::bluetooth);
    EXPECT_EQ(result->text, bluetooth_error_text(BluetoothListError::no_radio));
    EXPECT_EQ(worker_results().take(), nullptr) << "and only one record";
    DestroyWindow(window);
}

// A pairing that connected shows its blue ring at once: the end of a job reads the connection
// flags again instead of waiting for the slow readings' next turn.
TEST(QuickJobs, TheEndOfAJobReadsTheConnectionFlagsAgainAtOnce) {
    MetricReaders readers = system_readers();
    bool connected = false;
    readers.bluetooth_connected = [&] { return connected; };
    LocalDock dock(pinned_at(900, 500), L"quickjobs");
    ASSERT_NE(dock.hwnd, nullptr);
    DockState& s = dock.state();
    s.readers = &readers;
    s.metrics.bluetooth_connected = false;
    s.metrics.last_slow_ms = GetTickCount64();  // the slow readings were just taken
    s.busy = true;
    s.busy_button = result_source::bluetooth;

    connected = true;
    worker_results().put(
        std::make_unique<WorkerResult>(job_result(true, "Headset", result_source::bluetooth)));
    SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
    EXPECT_FALSE(s.busy);
    EXPECT_TRUE(s.metrics.bluetooth_connected) << "read again at the end of the job";
}

// Two jobs can run at once, the second begun from the context menu. A record of one of them, a
// scan's list or a job's end, clears busy for its own button only: the other button stays busy
// and keeps its menu shut until its own record comes.
TEST(QuickJobs, ARecordOfOneJobLeavesTheOtherJobBusy) {
    using enum DockButton;
    const struct {
        const char* name;
        DockButton running;   // the job that goes on
        WorkerResult record;  // the other job's
    } cases[] = {
        {"a Bluetooth list while Wi-Fi connects",
         wifi,
         {result_kind::bluetooth_list, {}, result_source::bluetooth, {}, {}}},
        {"a pairing's end while Wi-Fi connects", wifi,
         job_result(true, "Headset", result_source::bluetooth)},
        {"a Wi-Fi list while Bluetooth pairs",
         bluetooth,
         {result_kind::wifi_list, {}, result_source::wifi, {}, {}}},
        {"a connection's end while Bluetooth pairs", bluetooth,
         job_result(true, "Home", result_source::wifi)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalDock dock(pinned_at(900, 500), L"quickjobs");
        ASSERT_NE(dock.hwnd, nullptr);
        DockState& s = dock.state();
        // Both jobs run, the one whose record comes begun last (its button drawn busy).
        s.busy = true;
        s.wifi_busy = s.bluetooth_busy = true;
        s.busy_button = c.record.source;
        const bool list =
            c.record.kind == result_kind::bluetooth_list || c.record.kind == result_kind::wifi_list;
        {
            const std::unique_ptr<MenuReader> reader =
                list ? std::make_unique<MenuReader>(dock.hwnd) : nullptr;
            worker_results().put(std::make_unique<WorkerResult>(c.record));
            SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
            if (reader) {
                EXPECT_FALSE(reader->take().items.empty()) << "the scan's menu opened";
            }
        }
        EXPECT_TRUE(s.busy) << "the other job still runs";
        EXPECT_EQ(s.busy_button, c.running) << "and its button shows busy";
        EXPECT_EQ(c.running == wifi ? s.wifi_busy : s.bluetooth_busy, true);
        EXPECT_EQ(c.running == wifi ? s.bluetooth_busy : s.wifi_busy, false);
    }
}

// A window of the test's own that notes when a message posted to it is dispatched: posted after
// another message of the same thread, it shows that the one before was dispatched too.
struct Marker {
    static inline std::atomic<bool> seen = false;
    HWND hwnd = nullptr;

    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_APP) seen = true;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    Marker() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrimQuickJobsMarker";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
    }
    ~Marker() { DestroyWindow(hwnd); }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;
};

// The visible menu windows of this process.
std::vector<HWND> shown_menus() {
    std::vector<HWND> shown;
    for (HWND w : windows_of_class(L"#32768")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(w)) shown.push_back(w);
    }
    return shown;
}

HMENU menu_of(HWND window) {
    constexpr UINT menu_get_hmenu = 0x01E1;  // MN_GETHMENU
    DWORD_PTR handle = 0;
    SendMessageTimeoutW(window, menu_get_hmenu, 0, 0, SMTO_NORMAL, 2000, &handle);
    return reinterpret_cast<HMENU>(handle);
}

std::wstring first_text(HMENU menu) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, 0, text, 255, MF_BYPOSITION);
    return text;
}

// The texts of the quick menu's entries, as the dock last built them.
std::vector<std::string> entry_texts() {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : menu_entries())
        texts.push_back(entry.text);
    return texts;
}

// A scan that ends while another of the dock's menus is open waits for that menu to close: two
// menus never show at once (the second would be built inside the first one's loop, and a quick
// menu's entries are one list), and the scan's menu then opens with its own entries.
TEST(QuickJobs, AScanThatEndsWhileAMenuIsOpenOpensItsMenuAfterThatMenuCloses) {
    const struct {
        const char* name;
        UINT opens;  // the message that opens the menu that is showing
    } cases[] = {
        {"the context menu", MSG_SHOW_MENU},
        {"the Bluetooth menu", MSG_BLUETOOTH_MENU},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalDock dock(pinned_at(900, 500), L"quickjobs");
        ASSERT_NE(dock.hwnd, nullptr);
        // The panel stays closed: in this process the open, activatable dock would lose the
        // foreground to Wine's focus handling and end the menus at once.
        DockState& s = dock.state();
        s.busy = s.wifi_busy = true;
        s.busy_button = DockButton::wifi;
        WorkerResult scanned{result_kind::wifi_list, {}, result_source::wifi, {}, {}};
        for (const char* ssid : {"Home", "Cafe"}) {
            const std::string name = ssid;
            scanned.wifi_list.networks.push_back(
                {name, {name.begin(), name.end()}, std::nullopt, 80, dot11::auth_open, 0, false});
        }
        Marker marker;
        ASSERT_NE(marker.hwnd, nullptr);
        Marker::seen = false;

        std::size_t most_shown = 0;
        bool waited = false;
        std::wstring first_menu, scan_menu;
        std::atomic<bool> done = false;
        std::thread watcher([&] {
            auto count = [&] {
                const std::vector<HWND> shown = shown_menus();
                most_shown = std::max(most_shown, shown.size());
                return shown;
            };
            HWND first = nullptr;
            eventually(5000, [&] {
                const std::vector<HWND> shown = count();
                if (!shown.empty()) first = shown.front();
                return first != nullptr;
            });
            const HMENU first_handle = first ? menu_of(first) : nullptr;
            first_menu = first_text(first_handle);
            // The scan ends as its worker ends it; the marker shows when its message was handled.
            post_worker_result(dock.hwnd, std::make_unique<WorkerResult>(scanned));
            PostMessageW(marker.hwnd, WM_APP, 0, 0);
            eventually(5000, [&] { return Marker::seen.load(); });
            count();
            waited = !worker_results().empty();
            PostMessageW(dock.hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
            HWND next = nullptr;
            eventually(5000, [&] {
                for (HWND w : count()) {
                    const HMENU handle = menu_of(w);
                    if (handle && handle != first_handle) next = w;
                }
                return next != nullptr;
            });
            if (next) scan_menu = first_text(menu_of(next));
            count();
            // Whatever is still open is closed, so that the dock's thread goes on.
            eventually(5000, [&] {
                if (shown_menus().empty()) return true;
                PostMessageW(dock.hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
                Sleep(100);
                return false;
            });
            done = true;
        });
        PostMessageW(dock.hwnd, c.opens, 0, 0);
        pump_until(30000, [&] { return done.load(); });
        watcher.join();

        EXPECT_EQ(most_shown, 1u) << "one menu at a time";
        EXPECT_TRUE(waited) << "the scan's list waits in the mailbox while the menu is open";
        EXPECT_NE(first_menu, L"Wi-Fi networks");
        EXPECT_EQ(scan_menu, L"Wi-Fi networks") << "the scan's menu opens once that menu closes";
        EXPECT_EQ(entry_texts(),
                  (std::vector<std::string>{"Home  80% \xC2\xB7 open", "Cafe  80% \xC2\xB7 open"}));
        EXPECT_FALSE(s.wifi_busy) << "the scan ended";
        EXPECT_TRUE(worker_results().empty());
    }
}

// A hook on this thread, for the life of the object.
class ThreadHook {
public:
    ThreadHook(int type, HOOKPROC proc)
        : hook_(SetWindowsHookExW(type, proc, nullptr, GetCurrentThreadId())) {}
    ~ThreadHook() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    ThreadHook(const ThreadHook&) = delete;
    ThreadHook& operator=(const ThreadHook&) = delete;

private:
    HHOOK hook_;
};

// The deactivations the dock takes on this thread, each with the window that had the foreground
// as it was taken, seen by a hook on the thread's queue while this lives.
struct Deactivations {
    static inline HWND dock = nullptr;
    static inline std::vector<HWND> foreground;

    static LRESULT CALLBACK taken(int code, WPARAM removed, LPARAM lparam) {
        const MSG* msg = reinterpret_cast<const MSG*>(lparam);
        if (code >= 0 && removed == PM_REMOVE && msg->message == MSG_DEACTIVATED &&
            msg->hwnd == dock)
            foreground.push_back(GetForegroundWindow());
        return CallNextHookEx(nullptr, code, removed, lparam);
    }
    explicit Deactivations(HWND window) {
        dock = window;
        foreground.clear();
    }
    ThreadHook hook{WH_GETMESSAGE, taken};
};

// This process's visible window of the class; none when it shows none now.
HWND shown_window_of(const wchar_t* class_name) {
    return visible_window_of(class_name, GetCurrentProcessId());
}

const std::wstring prompt_class = wide(prompt_class_name);

// A scan's list of one network that needs a password, as the Wi-Fi worker hands it over.
WorkerResult password_network_scanned() {
    WorkerResult scanned{result_kind::wifi_list, {}, result_source::wifi, {}, {}};
    const std::string ssid = "Flat 3";
    scanned.wifi_list.networks.push_back({ssid,
                                          {ssid.begin(), ssid.end()},
                                          std::nullopt,
                                          52,
                                          dot11::auth_rsna_psk,
                                          dot11::cipher_ccmp,
                                          false});
    return scanned;
}

// Chooses the second line (after the header) of the menu the dock shows once it shows, with keys:
// the menu's loop reads the dock thread's queue. False when no menu showed.
bool choose_second_line(HWND dock) {
    if (!eventually(5000, [] { return shown_window_of(L"#32768") != nullptr; })) return false;
    for (const UINT vk : {VK_HOME, VK_DOWN, VK_RETURN}) {
        PostMessageW(dock, WM_KEYDOWN, vk, 0);
        PostMessageW(dock, WM_KEYUP, vk, 0xC0000000);
    }
    return true;
}

// Closes whatever of the dock's is still open (menus, the prompt, a box), so that its thread goes
// on.
void close_what_shows(HWND dock) {
    eventually(5000, [&] {
        const HWND prompt = shown_window_of(prompt_class.c_str());
        const HWND box = shown_window_of(L"#32770");
        const bool menu = !shown_menus().empty();
        if (!menu && !prompt && !box) return true;
        // Escape for a menu only: one that reached the dock itself would close its panel.
        if (menu) PostMessageW(dock, WM_KEYDOWN, VK_ESCAPE, 0);
        if (prompt) PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
        if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
        Sleep(100);
        return false;
    });
}

// The panel open and not pinned, a password network chosen from the menu a scan brought: the
// prompt takes the foreground while the dock is not yet busy, which deactivates the dock. The
// panel stays open through the prompt, the connection (busy on the Wi-Fi button) and its result
// (the flash and the failure's box, both of the dock's own), which are drawn on it.
TEST(QuickJobs, AnUnpinnedPanelStaysOpenThroughThePromptAndTheConnection) {
    LocalDock dock(at(900, 500), L"quickjobs");
    ASSERT_NE(dock.hwnd, nullptr);
    dock.open_panel();
    DockState& s = dock.state();
    ASSERT_TRUE(s.panel_open);
    ASSERT_FALSE(s.settings.pinned);
    const Deactivations deactivations(dock.hwnd);
    const HeldThreads threads;  // the connection waits until the test lets it run

    HWND prompt = nullptr;
    bool prompt_in_front = false;
    std::atomic<bool> done = false;
    std::thread user([&] {
        choose_second_line(dock.hwnd);
        if (eventually(5000, [&] {
                return (prompt = shown_window_of(prompt_class.c_str())) != nullptr;
            })) {
            prompt_in_front = eventually(3000, [&] { return GetForegroundWindow() == prompt; });
            for (const wchar_t u : std::wstring(L"correct horse"))
                PostMessageW(GetDlgItem(prompt, prompt_id::passphrase), WM_CHAR, u, 1);
            PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(prompt, IDOK)));
        }
        close_what_shows(dock.hwnd);
        done = true;
    });
    post_worker_result(dock.hwnd, std::make_unique<WorkerResult>(password_network_scanned()));
    pump_until(30000, [&] { return done.load(); });
    user.join();
    ASSERT_NE(prompt, nullptr) << "the network's line opens the prompt";
    EXPECT_TRUE(prompt_in_front) << "the prompt takes the foreground";
    EXPECT_NE(std::find(Deactivations::foreground.begin(), Deactivations::foreground.end(), prompt),
              Deactivations::foreground.end())
        << "the dock was deactivated while the prompt was in front";
    const UniqueHandle worker(HeldThreads::own);
    ASSERT_TRUE(worker) << "Connect began the connection";
    EXPECT_TRUE(s.panel_open) << "the panel is open while the connection runs";
    EXPECT_TRUE(s.wifi_busy);
    EXPECT_EQ(s.busy_button, DockButton::wifi) << "with the busy ring on its button";

    // Wine's own library has no interface: the connection fails, and its box is read and closed.
    bool box_shown = false;
    done = false;
    std::thread reader([&] {
        HWND box = nullptr;
        box_shown =
            eventually(10000, [&] { return (box = shown_window_of(L"#32770")) != nullptr; });
        if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
        eventually(5000, [] { return shown_window_of(L"#32770") == nullptr; });
        done = true;
    });
    ResumeThread(worker.get());
    pump_until(20000, [&] { return done.load(); });
    reader.join();
    EXPECT_TRUE(box_shown) << "the failure is explained in a box";
    EXPECT_TRUE(s.panel_open) << "the panel is open for the result";
    EXPECT_TRUE(s.flash);
    EXPECT_EQ(s.flash_button, DockButton::wifi);
    EXPECT_EQ(s.flash_color, flash_failure_colour);
}

// The quick menus the dock opens, as its window is asked for their sizes: the system sends
// WM_MEASUREITEM for each owner-drawn entry, in order, when a menu is about to show (a menu's
// loop messages, WM_ENTERMENULOOP and the like, are not sent for the quick menus' flags), on the
// dock's thread; the first entry's request starts a menu, whose entries are taken then. A menu is
// seen so even when Wine ends it an instant after it opens (as it may while the dock's window is
// activated again after a dialog of its own closed), which a look for its window could miss.
struct MenuOpenings {
    static inline HWND dock = nullptr;
    static inline std::mutex lock;
    static inline std::vector<std::vector<std::string>> opened;  // each menu's entries

    static LRESULT CALLBACK told(int code, WPARAM wparam, LPARAM lparam) {
        const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lparam);
        if (code == HC_ACTION && m->hwnd == dock && m->message == WM_MEASUREITEM) {
            const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(m->lParam);
            if (item->CtlType == ODT_MENU && item->itemData == 0) {
                const std::lock_guard<std::mutex> held(lock);
                opened.push_back(entry_texts());
            }
        }
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
    explicit MenuOpenings(HWND window) {
        dock = window;
        opened.clear();
    }
    ThreadHook hook{WH_CALLWNDPROC, told};

    static std::size_t count() {
        const std::lock_guard<std::mutex> held(lock);
        return opened.size();
    }
    // The entries of the menus opened after the first `from`.
    static std::vector<std::vector<std::string>> since(std::size_t from) {
        const std::lock_guard<std::mutex> held(lock);
        return {opened.begin() + static_cast<std::ptrdiff_t>(std::min(from, opened.size())),
                opened.end()};
    }
};

// A Bluetooth scan that ends while the password prompt or a failure's box is open waits for it to
// close: no menu opens inside their loops (two quick menus share one list of entries, and the
// prompt's owner is disabled meanwhile), and the scan's menu then opens with its own entries.
TEST(QuickJobs, AScanThatEndsWhileThePromptOrABoxIsOpenOpensItsMenuAfterItCloses) {
    const struct {
        const char* name;
        WorkerResult opens;  // the record whose handling opens the window
        bool through_menu;   // the window opens from the second line of a menu first
        const wchar_t* window_class;
        UINT closing_command;
    } cases[] = {
        {"the prompt", password_network_scanned(), true, prompt_class.c_str(), IDCANCEL},
        {"a failure's box", job_result(false, "Could not connect.", result_source::wifi), false,
         L"#32770", IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalDock dock(pinned_at(900, 500), L"quickjobs");
        ASSERT_NE(dock.hwnd, nullptr);
        DockState& s = dock.state();
        s.busy = s.wifi_busy = s.bluetooth_busy = true;
        s.busy_button = DockButton::wifi;
        WorkerResult scanned{result_kind::bluetooth_list, {}, result_source::bluetooth, {}, {}};
        scanned.bluetooth_list.devices = {{"Headset", 0xA1, 0, false, true},
                                          {"Mouse", 0xB2, 0, false, false}};
        Marker marker;
        ASSERT_NE(marker.hwnd, nullptr);
        Marker::seen = false;

        const std::vector<std::string> scan_entries{"Headset", "Pair Mouse"};
        MenuOpenings openings(dock.hwnd);
        bool shown = false, waited = false;
        std::size_t menus_inside = 0, most_menus = 0;
        std::vector<std::vector<std::string>> after;
        std::atomic<bool> done = false;
        std::thread user([&] {
            if (c.through_menu) choose_second_line(dock.hwnd);
            HWND window = nullptr;
            shown = eventually(
                5000, [&] { return (window = shown_window_of(c.window_class)) != nullptr; });
            const std::size_t before = MenuOpenings::count();
            // The scan ends as its worker ends it; the marker shows when its message was handled.
            post_worker_result(dock.hwnd, std::make_unique<WorkerResult>(scanned));
            PostMessageW(marker.hwnd, WM_APP, 0, 0);
            eventually(5000, [&] { return Marker::seen.load(); });
            menus_inside = MenuOpenings::since(before).size();
            waited = !worker_results().empty();
            const std::size_t closed_at = MenuOpenings::count();
            if (window) PostMessageW(window, WM_COMMAND, c.closing_command, 0);
            // The scan's menu opens once the window has closed; its window, while it shows, is
            // the only menu's.
            eventually(5000, [&] {
                most_menus = std::max(most_menus, shown_menus().size());
                return MenuOpenings::count() > closed_at;
            });
            most_menus = std::max(most_menus, shown_menus().size());
            after = MenuOpenings::since(closed_at);
            close_what_shows(dock.hwnd);
            done = true;
        });
        post_worker_result(dock.hwnd, std::make_unique<WorkerResult>(c.opens));
        pump_until(30000, [&] { return done.load(); });
        user.join();

        EXPECT_TRUE(shown);
        EXPECT_EQ(menus_inside, 0u) << "no menu opens while it is open";
        EXPECT_TRUE(waited) << "the scan's list waits in the mailbox";
        EXPECT_EQ(after, (std::vector<std::vector<std::string>>{scan_entries}))
            << "the scan's menu opens once it closes, and only it";
        EXPECT_LE(most_menus, 1u) << "one menu at a time";
        EXPECT_EQ(entry_texts(), scan_entries);
        EXPECT_FALSE(s.bluetooth_busy) << "the scan ended";
        EXPECT_TRUE(worker_results().empty());
    }
}

}  // namespace
}  // namespace brim::test
