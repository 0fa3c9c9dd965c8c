// The full-screen watch, glued to the state: the foreground window read for the core's rule
// (only a window that covers the monitor read further), the summon's exemption ended by its rule,
// the card closed as the dock hides, and the window-event hooks that post the check again.
#include "dock/fullscreen.hpp"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "core/fullscreen.hpp"
#include "core/messages.hpp"
#include "core/slot.hpp"
#include "dock/syscalls.hpp"
#include "dock/view.hpp"
#include "win/win32.hpp"

namespace brim {

bool dock_owns(HWND dock, HWND window) {
    if (!window) return false;
    for (HWND w = window; w; w = GetWindow(w, GW_OWNER)) {
        if (w == dock) return true;
    }
    wchar_t class_name[16] = {};
    return GetWindowThreadProcessId(window, nullptr) == GetWindowThreadProcessId(dock, nullptr) &&
           GetClassNameW(window, class_name, 16) > 0 && std::wstring_view(class_name) == L"#32768";
}

namespace {

// The foreground window as the core's full-screen rule reads it, its rectangle already read.
ForegroundWindow read_foreground(HWND dock, HWND window, const Rect& rect) {
    ForegroundWindow w;
    w.rect = rect;
    w.visible = IsWindowVisible(window) != FALSE;
    w.minimised = IsIconic(window) != FALSE;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    w.maximised_with_caption = IsZoomed(window) && (style & WS_CAPTION) == WS_CAPTION;
    wchar_t class_name[64] = {};
    const int length = GetClassNameW(window, class_name, 64);
    if (dock_owns(dock, window)) {
        w.kind = WindowKind::own;
    } else if (window == GetShellWindow() ||
               (length > 0 &&
                is_shell_class(narrow({class_name, static_cast<std::size_t>(length)})))) {
        w.kind = WindowKind::shell;
    }
    return w;
}

// Most foreground windows are told apart by their rectangle alone, and each further call is a
// round trip to Wine's server: the rest of the window is read only for one that covers.
bool foreground_covers_dock(HWND dock, HWND foreground) {
    if (!foreground || foreground == GetDesktopWindow()) return false;
    RECT r{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetWindowRect(foreground, &r) ||
        !GetMonitorInfoW(MonitorFromWindow(dock, MONITOR_DEFAULTTONEAREST), &info))
        return false;
    const Rect rect{r.left, r.top, r.right, r.bottom};
    const RECT& m = info.rcMonitor;
    const Rect monitor{m.left, m.top, m.right, m.bottom};
    return rect_covers(rect, monitor) &&
           covers_monitor(read_foreground(dock, foreground, rect), monitor);
}

}  // namespace

void check_fullscreen(DockState& s) {
    HWND foreground = GetForegroundWindow();
    const bool covers = s.settings.hide_fullscreen && foreground_covers_dock(s.hwnd, foreground);
    if (s.summoned_over_fullscreen &&
        !summon_exemption_holds(dock_owns(s.hwnd, foreground), foreground == s.fullscreen_program,
                                covers))
        s.summoned_over_fullscreen = false;
    const bool hide = covers && !s.summoned_over_fullscreen;
    if (hide) s.fullscreen_program = foreground;
    if (hide == s.hidden_over_fullscreen) return;
    s.hidden_over_fullscreen = hide;
    // The card is topmost and a window of its own: it goes with the dock.
    if (hide) close_card(s);
    ShowWindow(s.hwnd, hide ? SW_HIDE : SW_SHOWNOACTIVATE);
    if (!hide) s.surface.forget();
}

void exempt_summon(DockState& s) {
    if (!s.hidden_over_fullscreen) return;
    s.hidden_over_fullscreen = false;
    s.summoned_over_fullscreen = true;
}

void end_summon_exemption(DockState& s) {
    if (!s.summoned_over_fullscreen) return;
    s.summoned_over_fullscreen = false;
    check_fullscreen(s);
}

namespace {

static_assert(EVENT_SYSTEM_FOREGROUND == win_event::system_foreground &&
              EVENT_OBJECT_DESTROY == win_event::object_destroy &&
              EVENT_OBJECT_SHOW == win_event::object_show &&
              EVENT_OBJECT_HIDE == win_event::object_hide &&
              EVENT_OBJECT_LOCATIONCHANGE == win_event::object_location_change &&
              OBJID_WINDOW == win_event::object_window && CHILDID_SELF == win_event::child_self);

// The one watch of the process: the dock it tells, whether a check is already on its way, the
// foreground hook and the hooks on the foreground program's windows, one per range.
struct Watch {
    HWND dock = nullptr;
    bool check_posted = false;
    bool check_missed = false;  // a check came while the state was in use
    HWINEVENTHOOK foreground = nullptr;
    std::array<HWINEVENTHOOK, std::size(program_event_ranges)> program{};
    DWORD program_id = 0;
};
Watch watch;

void unhook_program() {
    for (HWINEVENTHOOK& hook : watch.program) {
        if (hook) syscalls().unhook_win_event(hook);
        hook = nullptr;
    }
}

void CALLBACK on_win_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                           DWORD);

// The program's windows are watched for the events that can end or start its covering (the
// core's ranges). The dock's own windows are not: they never cover it, and each of its paints
// would tell of a move.
void watch_program_of(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    if (id == GetCurrentProcessId()) id = 0;
    if (id == watch.program_id && watch.program[0]) return;
    unhook_program();
    watch.program_id = id;
    if (!id) return;
    for (std::size_t i = 0; i < std::size(program_event_ranges); ++i)
        watch.program[i] = syscalls().set_win_event_hook(
            program_event_ranges[i].first, program_event_ranges[i].last, nullptr, on_win_event, id,
            0, WINEVENT_OUTOFCONTEXT);
}

void CALLBACK on_win_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                           DWORD) {
    if (!watch.dock || object != OBJID_WINDOW || child != CHILDID_SELF || !window) return;
    if (event == EVENT_SYSTEM_FOREGROUND) {
        watch_program_of(window);
    } else if (!program_event_counts(event, object, child)) {
        return;
    } else if (GetAncestor(window, GA_ROOT) != window) {
        return;  // a child window: its top-level window's own events tell what matters
    }
    if (watch.check_posted) return;
    watch.check_posted = PostMessageW(watch.dock, MSG_FULLSCREEN_CHECK, 0, 0) != FALSE;
}

}  // namespace

void take_fullscreen_check(HWND) {
    watch.check_posted = false;
    SlotUse<DockState> use(state_slot());
    if (!use) {
        watch.check_missed = true;
        return;
    }
    check_fullscreen(*use);
}

void ask_again_for_fullscreen_check(HWND dock) {
    if (!watch.check_missed || watch.check_posted) return;
    watch.check_missed = false;
    watch.check_posted = PostMessageW(dock, MSG_FULLSCREEN_CHECK, 0, 0) != FALSE;
}

FullscreenWatch::FullscreenWatch(HWND dock) {
    watch.dock = dock;
    watch.foreground =
        syscalls().set_win_event_hook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                      on_win_event, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (HWND foreground = GetForegroundWindow()) watch_program_of(foreground);
    PostMessageW(dock, MSG_FULLSCREEN_CHECK, 0, 0);
    watch.check_posted = true;
}

FullscreenWatch::~FullscreenWatch() {
    unhook_program();
    if (watch.foreground) syscalls().unhook_win_event(watch.foreground);
    watch = Watch{};
}

}  // namespace brim
