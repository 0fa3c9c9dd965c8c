// The dock window to assistive technology: the elements it shows, answered to WM_GETOBJECT as an
// accessible object (read in this process or, marshalled by the system, in a screen reader's), and
// the events for what changed between two frames.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/access.hpp"

namespace brim {

// The tree the window shows now and the focused element: events for the elements that changed
// since the last one (a reorder when the set changed), a focus event when the focus moved. The
// tree is taken over (`tree` gets the previous one back, for reuse).
void publish_access(HWND hwnd, std::vector<Element>& tree, std::optional<std::size_t> focus);

// WM_GETOBJECT for the client object: the accessible object as the system hands it to the asker;
// nothing for the other objects (the default answers them).
std::optional<LRESULT> answer_get_object(HWND hwnd, WPARAM wparam, LPARAM lparam);

// Whether a screen reader has asked for the window's object since the dock started: until then
// no frame builds the tree.
bool access_wanted();

// The window is gone: its tree, focus and reader with it (a later dock window starts unread).
void forget_access();

// The tree last published: what the keyboard's focus moves through and a press names.
std::span<const Element> published_tree();

}  // namespace brim
