// The popup menu of the test program's own thread, read while it is open.
#include "support/menus.hpp"

#include "support/processes.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

constexpr UINT menu_get_hmenu = 0x01E1;  // MN_GETHMENU: a menu window's menu

std::vector<ShownItem> items_of(HMENU handle) {
    std::vector<ShownItem> items;
    const int count = GetMenuItemCount(handle);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 255;
        if (!GetMenuItemInfoW(handle, static_cast<UINT>(i), TRUE, &info)) continue;
        ShownItem item{info.fType, info.fState, info.wID, info.dwItemData, {}};
        if (!(info.fType & (MFT_OWNERDRAW | MFT_SEPARATOR))) item.text = text;
        items.push_back(item);
    }
    return items;
}

}  // namespace

MenuReader::MenuReader(HWND owner) : owner_(owner) {
    thread_ = std::thread([this] {
        HWND window = nullptr;
        eventually(5000, [&] {
            for (HWND w : windows_of_class(L"#32768")) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == GetCurrentProcessId() && IsWindowVisible(w)) window = w;
            }
            return window != nullptr;
        });
        // The menu is read once its loop runs on the owner's thread: a sent message is answered
        // there only while the loop takes messages, and the Escape after it then reaches the loop.
        const DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
        if (window && eventually(5000, [&] {
                GUITHREADINFO info{};
                info.cbSize = sizeof info;
                return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE);
            })) {
            DWORD_PTR handle = 0;
            SendMessageTimeoutW(window, menu_get_hmenu, 0, 0, SMTO_NORMAL, 2000, &handle);
            menu_.items = items_of(reinterpret_cast<HMENU>(handle));
            GetWindowRect(window, &menu_.rect);
        }
        PostMessageW(owner_, WM_KEYDOWN, VK_ESCAPE, 0);
    });
}

MenuReader::~MenuReader() {
    if (thread_.joinable()) thread_.join();
}

ShownMenu MenuReader::take() {
    if (thread_.joinable()) thread_.join();
    return menu_;
}

}  // namespace brim::test
