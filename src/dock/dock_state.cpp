// The dock state's one slot, per user-interface thread.
#include "dock/dock_state.hpp"

namespace brim {

Slot<DockState>& state_slot() {
    thread_local Slot<DockState> slot;
    return slot;
}

}  // namespace brim
