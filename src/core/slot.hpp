// The dock's state slot: the one owner of the dock state on the user-interface thread.
// A handler takes the state for exclusive use while it works; a message dispatched by a modal
// loop inside that handler finds the state in use (or the slot empty) and takes its fallback.
// When a use was refused because the state was held, the slot's `freed` call runs as soon as the
// holder gives the state back, so that work left waiting can be asked for again.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <utility>

namespace brim {

template <typename T>
struct Slot {
    std::unique_ptr<T> value;
    bool in_use = false;
    bool refused = false;         // a use was refused while the state was held
    std::function<void()> freed;  // runs when a refused state is given back
};

// Exclusive use of the slot's value for one scope; empty when the slot is empty or already in use.
template <typename T>
class SlotUse {
public:
    explicit SlotUse(Slot<T>& slot) : slot_(&slot) {
        if (slot.value && !slot.in_use) {
            slot.in_use = true;
            value_ = slot.value.get();
        } else if (slot.in_use) {
            slot.refused = true;
        }
    }
    ~SlotUse() {
        if (!value_) return;
        slot_->in_use = false;
        if (std::exchange(slot_->refused, false) && slot_->freed) slot_->freed();
    }
    SlotUse(const SlotUse&) = delete;
    SlotUse& operator=(const SlotUse&) = delete;

    explicit operator bool() const { return value_ != nullptr; }
    T* get() const { return value_; }
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

private:
    Slot<T>* slot_;
    T* value_ = nullptr;
};

template <typename T>
void put_in(Slot<T>& slot, std::unique_ptr<T> value) {
    assert(!slot.in_use);
    slot.value = std::move(value);
}

// Empties the slot; later messages find no state.
template <typename T>
std::unique_ptr<T> take_out(Slot<T>& slot) {
    assert(!slot.in_use);
    return std::exchange(slot.value, nullptr);
}

}  // namespace brim
