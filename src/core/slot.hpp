// The dock's state slot: the one owner of the dock state on the user-interface thread.
// A handler takes the state for exclusive use while it works; a message dispatched by a modal
// loop inside that handler finds the state in use (or the slot empty) and takes its fallback.
#pragma once

#include <cassert>
#include <memory>
#include <utility>

namespace brim {

template <typename T>
struct Slot {
    std::unique_ptr<T> value;
    bool in_use = false;
};

// Exclusive use of the slot's value for one scope; empty when the slot is empty or already in use.
template <typename T>
class SlotUse {
public:
    explicit SlotUse(Slot<T>& slot) : slot_(&slot) {
        if (slot.value && !slot.in_use) {
            slot.in_use = true;
            value_ = slot.value.get();
        }
    }
    ~SlotUse() {
        if (value_) slot_->in_use = false;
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
