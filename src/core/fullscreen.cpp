// The full-screen rule: a program's window that covers the monitor hides the dock.
#include "core/fullscreen.hpp"

namespace brim {

// Pure tests on values the caller has already read: class names, rectangles, window flags and
// event numbers. covers_monitor joins the window's kind and state flags with rect_covers, and
// nothing here keeps state between calls.
bool is_shell_class(std::string_view class_name) {
    constexpr std::string_view shell_classes[] = {"#32769", "Progman", "WorkerW", "Shell_TrayWnd",
                                                  "Shell_SecondaryTrayWnd"};
    for (const std::string_view shell : shell_classes) {
        if (class_name == shell) return true;
    }
    return false;
}

bool rect_covers(const Rect& r, const Rect& monitor) {
    // Without this, an all-zero monitor rectangle would count as covered by a window that merely
    // contains the origin.
    if (monitor.right <= monitor.left || monitor.bottom <= monitor.top) return false;
    return r.left <= monitor.left && r.top <= monitor.top && r.right >= monitor.right &&
           r.bottom >= monitor.bottom;
}

bool covers_monitor(const ForegroundWindow& window, const Rect& monitor) {
    return window.kind == WindowKind::program && window.visible && !window.minimised &&
           !window.maximised_with_caption && rect_covers(window.rect, monitor);
}

bool summon_exemption_holds(bool own_window_in_front, bool summoned_over_in_front, bool covers) {
    return own_window_in_front || (summoned_over_in_front && covers);
}

bool program_event_counts(std::uint32_t event, std::int32_t object, std::int32_t child) {
    if (object != win_event::object_window || child != win_event::child_self) return false;
    // An event between the two ranges, such as 0x8005, matches neither and is refused.
    for (const WinEventRange& range : program_event_ranges) {
        if (event >= range.first && event <= range.last) return true;
    }
    return false;
}

}  // namespace brim
