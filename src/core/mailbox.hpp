// A small locked mailbox for records that workers hand to the dock window. A worker puts its
// record in and then posts the window message; the window procedure takes what the mailbox holds.
// So the message itself carries nothing: a stray message from another program finds nothing to
// take, and a record the window cannot take yet (its state is in use) simply waits here.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace brim {

template <typename T>
class Mailbox {
public:
    // Appends a record; null is ignored.
    void put(std::unique_ptr<T> item) {
        if (!item) return;
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }

    // Keeps only this record: for reports where only the newest matters.
    void replace(std::unique_ptr<T> item) {
        if (!item) return;
        std::lock_guard lock(mutex_);
        items_.clear();
        items_.push_back(std::move(item));
    }

    // The oldest record, or null when there is none.
    std::unique_ptr<T> take() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return nullptr;
        std::unique_ptr<T> item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // Puts a taken record back in front, for a handler that could not finish with it.
    void put_back(std::unique_ptr<T> item) {
        if (!item) return;
        std::lock_guard lock(mutex_);
        items_.push_front(std::move(item));
    }

    // Takes this record back out if it is still here: for a sender whose message could not be
    // posted, so that no one would ever take it. Null when it was taken already.
    std::unique_ptr<T> withdraw(const T* item) {
        std::lock_guard lock(mutex_);
        const auto at = std::find_if(items_.begin(), items_.end(),
                                     [&](const std::unique_ptr<T>& p) { return p.get() == item; });
        if (at == items_.end()) return nullptr;
        std::unique_ptr<T> found = std::move(*at);
        items_.erase(at);
        return found;
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<T>> items_;
};

}  // namespace brim
