// Whether the foreground window is a full-screen program over the dock's monitor: the rule the
// dock hides by, over what the shell reads of that window.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/geometry.hpp"

namespace brim {

// What the dock is to make of the foreground window.
enum class WindowKind {
    program,  // any other window
    shell,    // the desktop, the taskbar or the shell's desktop windows
    own       // one of the dock's own windows
};

// The foreground window as the shell reads it: its rectangle in screen pixels and its state.
struct ForegroundWindow {
    Rect rect;
    WindowKind kind = WindowKind::program;
    bool visible = true;
    bool minimised = false;
    // Maximised with a caption: a window that fills a work area that happens to be the whole
    // monitor is still a window, not a full-screen program.
    bool maximised_with_caption = false;
};

// The window classes of the desktop and the shell: the desktop window, the shell's desktop
// windows and the taskbars.
bool is_shell_class(std::string_view class_name);

// Whether a window's rectangle covers the whole of a (non-empty) monitor rectangle: the part of the
// rule that needs nothing but the rectangle, so that the shell reads the rest only then.
bool rect_covers(const Rect& window, const Rect& monitor);

// True when the window is a program that covers the whole monitor rectangle (a window larger
// than the monitor covers it too); the desktop, the shell, the dock's own windows, a hidden or
// minimised window and a maximised captioned window never do.
bool covers_monitor(const ForegroundWindow& window, const Rect& monitor);

// The system's window events the dock asks for (copied from the system's numbers).
namespace win_event {
inline constexpr std::uint32_t system_foreground = 0x0003;
inline constexpr std::uint32_t object_destroy = 0x8001;
inline constexpr std::uint32_t object_show = 0x8002;
inline constexpr std::uint32_t object_hide = 0x8003;
inline constexpr std::uint32_t object_location_change = 0x800B;
inline constexpr std::int32_t object_window = 0;  // OBJID_WINDOW
inline constexpr std::int32_t child_self = 0;     // CHILDID_SELF
}  // namespace win_event

// A range of events one hook asks for, both ends included.
struct WinEventRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The events of the foreground program's windows that can start or end its covering the monitor:
// destroyed, shown, hidden, moved or resized (minimising moves it too). Nothing between hide and
// location change (focus, selection, state changes) is asked for: those come with about every
// keystroke in the program in front, and each would wake the dock.
inline constexpr WinEventRange program_event_ranges[] = {
    {win_event::object_destroy, win_event::object_hide},
    {win_event::object_location_change, win_event::object_location_change},
};

// Whether an event of the program's windows tells of a change that can start or end a covering:
// one of those events, of a window itself (not of a part of one).
bool program_event_counts(std::uint32_t event, std::int32_t object, std::int32_t child);

// Whether a summon's exemption from hiding holds on: while one of the dock's own windows is in
// front, or the program it was summoned over is and still covers the monitor. Any other window
// in front, or that program no longer covering, ends it, so that a pinned panel (which never
// closes to end it) does not leave the dock over every later full-screen program.
bool summon_exemption_holds(bool own_window_in_front, bool summoned_over_in_front, bool covers);

}  // namespace brim
