// The popup menu that a window of the test program's own thread shows, read from another thread
// while the menu's loop runs, for the tests that drive the in-process dock.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace brim::test {

// One item of a menu as the system holds it; text only for an item that is neither owner-drawn
// nor a separator.
struct ShownItem {
    UINT type = 0, state = 0, id = 0;
    ULONG_PTR data = 0;
    std::wstring text;
};

struct ShownMenu {
    std::vector<ShownItem> items;
    RECT rect{};  // the menu window's, on the screen
};

// Reads the menu that this process shows next, once it is open, then dismisses it with Escape
// sent to the window given; make it before the call that opens the menu.
class MenuReader {
public:
    explicit MenuReader(HWND owner);
    ~MenuReader();
    MenuReader(const MenuReader&) = delete;
    MenuReader& operator=(const MenuReader&) = delete;

    // What the reader saw, once it is done.
    ShownMenu take();

private:
    HWND owner_;
    ShownMenu menu_;
    std::thread thread_;
};

}  // namespace brim::test
