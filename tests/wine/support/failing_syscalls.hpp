// Failing versions of the dock's replaceable system calls (src/dock/syscalls.hpp) for the Wine
// tests, and what a test reads back to see that the dock let go of what those calls made.
#pragma once

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

#include "dock/syscalls.hpp"

namespace brim::test {

// Which calls of one entry fail: the first `pass` calls go to the system, the `fail` calls after
// them fail, and any later ones go to the system again.
struct CallPlan {
    int pass = 0;
    int fail = INT_MAX;
};
inline constexpr CallPlan never_fails{0, 0};

namespace detail {

template <auto Entry, typename Pointer>
struct Stand;

template <auto Entry, typename R, typename... A>
struct Stand<Entry, R(WINAPI*)(A...)> {
    static inline CallPlan plan;
    static inline int calls = 0;
    static inline int failed = 0;
    static inline std::vector<void*> made;          // what the system handed out, in order
    static inline std::function<void(A...)> watch;  // sees the arguments of every call

    // As the system fails: no handle or FALSE with the last error set, or an error status.
    static R failure() {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        if constexpr (std::is_same_v<R, LSTATUS>) {
            return ERROR_ACCESS_DENIED;
        } else {
            return R{};
        }
    }

    static R WINAPI call(A... args) {
        if (watch) watch(args...);
        const int n = calls++;
        if (n >= plan.pass && n - plan.pass < plan.fail) {
            ++failed;
            return failure();
        }
        R result = (Syscalls{}.*Entry)(args...);
        if constexpr (std::is_pointer_v<R>) {
            if (result) made.push_back(result);
        }
        return result;
    }
};

}  // namespace detail

// One entry of the table replaced, for the life of this object, by a version that fails as
// planned and remembers what the system made on the calls it let through. Replacing an entry
// already replaced starts its counts again.
template <auto Entry>
class Replaced {
    using Pointer = std::remove_cvref_t<decltype(std::declval<Syscalls&>().*Entry)>;
    using Stand = detail::Stand<Entry, Pointer>;

public:
    explicit Replaced(CallPlan plan = {}) {
        Stand::plan = plan;
        Stand::calls = 0;
        Stand::failed = 0;
        Stand::made.clear();
        Stand::watch = nullptr;
        syscalls().*Entry = &Stand::call;
    }
    ~Replaced() {
        lift();
        Stand::watch = nullptr;
    }
    Replaced(const Replaced&) = delete;
    Replaced& operator=(const Replaced&) = delete;

    // The real call is back from now on.
    void lift() { syscalls().*Entry = Syscalls{}.*Entry; }
    // From now on calls fail as planned again, counted from the next one.
    void plan(CallPlan plan) {
        Stand::plan = plan;
        Stand::calls = 0;
        syscalls().*Entry = &Stand::call;
    }

    template <typename F>
    void watch(F f) {
        Stand::watch = std::move(f);
    }
    int calls() const { return Stand::calls; }
    int failed() const { return Stand::failed; }
    const std::vector<void*>& made() const { return Stand::made; }
};

// The GDI objects among `made` that still exist, leaving out those in `kept`.
inline std::vector<void*> gdi_objects_left(const std::vector<void*>& made,
                                           const std::vector<void*>& kept = {}) {
    std::vector<void*> left;
    for (void* object : made) {
        if (std::find(kept.begin(), kept.end(), object) != kept.end()) continue;
        if (GetObjectType(static_cast<HGDIOBJ>(object)) != 0) left.push_back(object);
    }
    return left;
}

}  // namespace brim::test
