// The quick menus' Win32 side: lines, owner-drawn entries, tracking and launching.
#include "dock/quick_menu.hpp"

#include "dock/nested_loop.hpp"
#include "win/win32.hpp"

namespace brim {

static_assert((TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN | TPM_CENTERALIGN) == 0x1A4);
static_assert(MF_DISABLED == 2 && MF_SEPARATOR == 0x800 && MF_OWNERDRAW == 0x100);
static_assert(sizeof(STARTUPINFOW) == 104);

bool append_menu_text(HMENU menu, UINT flags, UINT_PTR id, std::string_view text) {
    // A menu reads "&" as the mark of a keyboard shortcut; the text is shown as it is.
    std::wstring units;
    for (const wchar_t u : wide(text)) {
        if (u == L'&') units += L'&';
        units += u;
    }
    return AppendMenuW(menu, flags, id, units.c_str()) != FALSE;
}

std::vector<MenuEntry>& menu_entries() {
    thread_local std::vector<MenuEntry> entries;
    return entries;
}

void append_menu_entry(HMENU menu, UINT_PTR id, std::string_view text, bool marked) {
    std::vector<MenuEntry>& entries = menu_entries();
    const std::size_t index = entries.size();
    entries.push_back({std::string(text), marked});
    AppendMenuW(menu, MF_OWNERDRAW, id, reinterpret_cast<LPCWSTR>(index));
}

UniqueMenu build_quick_menu(std::span<const QuickMenuItem> items) {
    menu_entries().clear();
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return menu;
    // The menu the lines go to: the submenu being filled, else the menu itself. A submenu belongs
    // to its menu once appended and goes with it; one the system would not make drops its lines.
    HMENU target = menu.get();
    for (const QuickMenuItem& item : items) {
        switch (item.kind) {
            case QuickMenuItem::Kind::separator:
                append_menu_text(target, MF_SEPARATOR, 0, "");
                break;
            case QuickMenuItem::Kind::text:
                append_menu_text(target, item.disabled ? MF_DISABLED : 0, item.id, item.text);
                break;
            case QuickMenuItem::Kind::entry:
                append_menu_entry(target, item.id, item.text, item.marked);
                break;
            case QuickMenuItem::Kind::submenu: {
                UniqueMenu sub(CreatePopupMenu());
                target = nullptr;
                if (sub && append_menu_text(menu.get(), MF_POPUP,
                                            reinterpret_cast<UINT_PTR>(sub.get()), item.text))
                    target = sub.release();
                break;
            }
            case QuickMenuItem::Kind::submenu_end:
                target = menu.get();
                break;
        }
    }
    return menu;
}

std::optional<MenuItemLook> quick_menu_item(ULONG_PTR item_data) {
    const std::vector<MenuEntry>& entries = menu_entries();
    if (item_data >= entries.size()) return std::nullopt;
    const MenuEntry& entry = entries[item_data];
    return MenuItemLook{entry.text, entry.marked};
}

UINT track_menu(HWND window, UniqueMenu menu, MenuAnchor anchor) {
    const ModalLoop loop(window);
    SetForegroundWindow(window);
    const BOOL chosen =
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN | TPM_CENTERALIGN,
                       anchor.x, anchor.y, 0, window, nullptr);
    PostMessageW(window, WM_NULL, 0, 0);
    menu.reset();
    return static_cast<UINT>(chosen);
}

void launch(const std::wstring& path, std::wstring_view argument) {
    std::wstring command = L"\"" + path + L"\" " + std::wstring(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return;
    // The program runs on by itself; neither of its handles is kept.
    const UniqueHandle thread(process.hThread);
    const UniqueHandle program(process.hProcess);
}

}  // namespace brim
