// The state's refresh: the readings due read into its snapshot, and what follows from them (the
// gauges' critical episodes stepped, a notification shown, the history recorded).
#pragma once

#include <cstdint>

#include "dock/dock_state.hpp"

namespace brim {

// Reads what is due at now into the state's snapshot (everything slow when force is set); a
// changed connection flag drops the last frame, so the next paint draws. The refreshed levels
// then step the gauges' episodes, and a notification due is shown from the tray icon.
void refresh(DockState& state, std::uint64_t now, bool force);

}  // namespace brim
