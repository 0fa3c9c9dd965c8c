// One owned handle of a kind: the close function runs once, on every path. Portable, so that the
// service's driver modules and bus lock use the same owner as the Win32 handles of both programs.
#pragma once

#include <utility>

namespace brim {

// H is the handle type and H{} its "none"; Close is called with a handle that is not none.
template <typename H, void (*Close)(H)>
class Owned {
public:
    Owned() = default;
    explicit Owned(H h) : h_(h) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : h_(std::exchange(other.h_, H{})) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.h_, H{}));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    H get() const { return h_; }
    explicit operator bool() const { return h_ != H{}; }
    H release() { return std::exchange(h_, H{}); }
    void reset(H h = H{}) {
        if (h_ != H{}) Close(h_);
        h_ = h;
    }

private:
    H h_{};
};

}  // namespace brim
