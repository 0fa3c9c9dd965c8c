// The context menu: the core's items appended to a popup menu, tracked at the cursor, and the
// chosen command applied to the state, the settings file, the window or the Run value.
#include "dock/context_menu.hpp"

#include <string>
#include <utility>

#include "core/gauges.hpp"
#include "core/messages.hpp"
#include "core/refresh.hpp"
#include "dock/autostart.hpp"
#include "dock/dock_state.hpp"
#include "dock/fullscreen.hpp"
#include "dock/nested_loop.hpp"
#include "dock/panel.hpp"
#include "dock/settings_file.hpp"
#include "dock/view.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

// Appends the model's items; a submenu belongs to its parent once appended.
void append_items(HMENU menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        const std::wstring text = wide(item.text);
        switch (item.kind) {
            case MenuItem::Kind::separator:
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                break;
            case MenuItem::Kind::popup: {
                // The submenu stays with UniqueMenu until the append succeeds. Destroying a menu
                // also destroys the submenus attached to it, so keeping ownership after a
                // successful append would free this one twice.
                UniqueMenu sub(CreatePopupMenu());
                if (!sub) break;
                append_items(sub.get(), item.children);
                if (AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub.get()),
                                text.c_str()))
                    sub.release();
                break;
            }
            case MenuItem::Kind::text:
                // The id given here is what TrackPopupMenu later returns for the item.
                AppendMenuW(menu,
                            MF_STRING | (item.checked ? MF_CHECKED : 0u) |
                                (item.disabled ? MF_DISABLED : 0u),
                            item.id, text.c_str());
                break;
        }
    }
}

// Wraps the core's overload of the same name. The frame cache is dropped before painting when the
// toggle's refresh changed a connection flag.
void toggle_gauge(DockState& s, const std::string& key) {
    const std::uint64_t now = GetTickCount64();
    s.last_interaction_ms = now;
    const GaugeToggle toggled =
        toggle_gauge(s.metrics, s.settings, key, s.panel_open, now, *s.readers);
    save_settings(s.settings);
    if (toggled.refreshed.connection_changed) s.frame_cache.reset();
    paint(s, true);
}

}  // namespace

// Autostart, the quick menus and exit are handled before the state slot is taken, so they work
// even while it is in use. DestroyWindow in particular sends WM_DESTROY before it returns, so that
// handler runs without this function holding the slot.
void run_menu_command(HWND hwnd, std::uint32_t id, const std::vector<GaugeEntry>& entries) {
    if (id == command::autostart) return set_autostart(!autostart_enabled());
    if (id == command::wifi) {
        // Posted rather than called, so this function returns before the quick menu's message is
        // handled.
        PostMessageW(hwnd, MSG_WIFI_MENU, 0, 0);
        return;
    }
    if (id == command::bluetooth) {
        PostMessageW(hwnd, MSG_BLUETOOTH_MENU, 0, 0);
        return;
    }
    if (id == command::exit) {
        DestroyWindow(hwnd);
        return;
    }
    SlotUse<DockState> use(state_slot());
    if (!use) return;  // a command that finds the state in use is dropped
    DockState& s = *use;
    // A gauge's id is first_gauge plus its position: first_gauge + 2 means entries[2], and with
    // only two entries it matches no gauge. The entries must therefore be the list the menu was
    // built from.
    if (id >= command::first_gauge && id - command::first_gauge < entries.size()) {
        toggle_gauge(s, entries[id - command::first_gauge].key);
    } else if (id == command::flow_column || id == command::flow_ltr || id == command::flow_rtl) {
        // The cast needs Flow's values to follow the order of the flow ids, with flow_column as 0.
        set_flow(s, static_cast<Flow>(id - command::flow_column));
    } else if (id == command::pin) {
        s.settings.pinned = !s.settings.pinned;
        s.last_interaction_ms = GetTickCount64();
        save_settings(s.settings);
        paint(s, true);
    } else if (id == command::hide_fullscreen) {
        s.settings.hide_fullscreen = !s.settings.hide_fullscreen;
        save_settings(s.settings);
        check_fullscreen(s);
    } else if (id == command::topmost) {
        s.settings.topmost = !s.settings.topmost;
        // The flags keep position and size, so the zeros are ignored and only the stacking order
        // changes.
        SetWindowPos(hwnd, s.settings.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        save_settings(s.settings);
        paint(s, true);
    } else if (id == command::notify) {
        s.settings.notify = !s.settings.notify;
        save_settings(s.settings);
    }
}

void show_context_menu(HWND hwnd) {
    std::vector<GaugeEntry> entries;
    Settings settings;
    {
        // The state is read here and given back before the menu's modal loop runs.
        SlotUse<DockState> use(state_slot());
        if (!use) return;
        close_card(*use);
        std::vector<KeyLabel> gauges;
        for (Gauge& g : build_gauges(use->metrics))
            gauges.push_back({std::move(g.key), std::move(g.label)});
        entries = gauge_entries(gauges, use->settings);
        // A copy, because the menu is built after the slot has been given back.
        settings = use->settings;
    }
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    append_items(menu.get(), context_menu(entries, settings, autostart_enabled()));

    POINT at{};
    GetCursorPos(&at);
    UINT chosen = 0;
    {
        const ModalLoop loop(hwnd);
        // Without the foreground window, a click elsewhere would not close the menu; the WM_NULL
        // posted afterwards completes this known TrackPopupMenu idiom.
        SetForegroundWindow(hwnd);
        // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND. Zero means dismissed
        // or failed, so no command may have id 0.
        chosen = static_cast<UINT>(TrackPopupMenu(menu.get(),
                                                  TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                  at.x, at.y, 0, hwnd, nullptr));
        PostMessageW(hwnd, WM_NULL, 0, 0);
    }
    menu.reset();
    // The entries captured before the loop are passed on, so the id still names the gauge the user
    // saw even if the state changed meanwhile.
    if (chosen != 0) run_menu_command(hwnd, chosen, entries);
}

}  // namespace brim
