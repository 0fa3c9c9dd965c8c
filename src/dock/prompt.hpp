// The password prompt: a small modal window of plain controls in the message font, scaled by the
// DPI of the monitor it is placed on (its owner's when the system cannot tell), placed
// above the pointer, running its own message loop until the user connects or cancels.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "core/secret.hpp"

namespace brim {

// The typed passphrase (possibly empty) after "Connect" or Enter; nothing after "Cancel", Escape,
// the close box, a quit of the thread's loop (posted again for the caller's loop) or when the
// window cannot be made. The owner is disabled while the prompt is open.
std::optional<SecretText> prompt_wifi_password(HWND owner, std::string_view network_name);

}  // namespace brim
