// Replaces the global operator new and delete of the test program: both go to malloc and free, as
// the library's own do, and keep counts for the tests.
#include "support/allocations.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> allocated{0};
std::array<std::atomic<void*>, 256> freed_blocks{};
std::atomic<unsigned> freed_next{0};
}  // namespace

void* operator new(std::size_t size) {
    allocated.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    if (p) freed_blocks[freed_next.fetch_add(1) % freed_blocks.size()] = p;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace brim::test {

std::uint64_t allocations() {
    return allocated.load(std::memory_order_relaxed);
}

void forget_freed() {
    for (auto& slot : freed_blocks)
        slot = nullptr;
}

bool was_freed(const void* p) {
    for (const auto& slot : freed_blocks)
        if (slot.load() == p) return true;
    return false;
}

}  // namespace brim::test
