// Text that holds a secret, such as a Wi-Fi passphrase or a profile that carries one. It has one
// owner and cannot be copied, and every buffer it ever used is overwritten before it goes back to
// the heap: when it grows, when it is assigned over, and when it ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brim {

template <typename Char>
class Secret {
public:
    Secret() = default;
    explicit Secret(std::basic_string_view<Char> text) { append(text); }
    ~Secret() { wipe(units_); }
    Secret(Secret&& other) noexcept : units_(std::move(other.units_)) { other.units_.clear(); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            wipe(units_);
            units_.swap(other.units_);
        }
        return *this;
    }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // A text of n NUL units, to be written through data() (a buffer handed to the system).
    static Secret zeroed(std::size_t n) {
        Secret s;
        s.reserve(n);
        s.units_.assign(n + 1, Char{});
        return s;
    }

    std::size_t size() const { return units_.empty() ? 0 : units_.size() - 1; }
    bool empty() const { return size() == 0; }
    std::basic_string_view<Char> view() const { return {c_str(), size()}; }
    // Always NUL-terminated.
    const Char* c_str() const {
        static constexpr Char none{};
        return units_.empty() ? &none : units_.data();
    }
    Char* data() {
        if (units_.empty()) units_.push_back(Char{});
        return units_.data();
    }

    void append(std::basic_string_view<Char> text) {
        reserve(size() + text.size());
        if (units_.empty()) units_.push_back(Char{});
        units_.insert(units_.end() - 1, text.begin(), text.end());
    }
    void push_back(Char c) { append(std::basic_string_view<Char>(&c, 1)); }

    // Keeps the first n units (n beyond the size keeps all); the rest is overwritten.
    void truncate(std::size_t n) {
        if (n >= size()) return;
        std::fill(units_.begin() + static_cast<std::ptrdiff_t>(n), units_.end(), Char{});
        units_.resize(n + 1);
    }

    // Room for n units without moving; the old buffer is wiped when it has to move.
    void reserve(std::size_t n) {
        if (n + 1 <= units_.capacity()) return;
        std::vector<Char> bigger;
        bigger.reserve(std::max({n + 1, units_.capacity() * 2, std::size_t{32}}));
        bigger.assign(units_.begin(), units_.end());
        wipe(units_);
        units_.swap(bigger);
    }

private:
    // Volatile stores are not removed as dead writes, even into memory about to be freed.
    static void wipe(std::vector<Char>& units) {
        units.resize(units.capacity());
        volatile Char* p = units.data();
        for (std::size_t i = 0; i < units.size(); ++i)
            p[i] = Char{};
        units.clear();
    }

    std::vector<Char> units_;  // the text and one NUL, or nothing at all
};

using SecretText = Secret<char>;  // UTF-8
using SecretUnits = Secret<char16_t>;

// The conversions of the text helpers for secrets: no copy of the text is left behind. Invalid
// sequences and unpaired surrogates become U+FFFD, as everywhere else.
SecretUnits secret_utf16(std::string_view utf8);
SecretText secret_utf8(std::u16string_view utf16);

}  // namespace brim
