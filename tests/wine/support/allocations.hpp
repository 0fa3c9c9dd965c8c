// The test program's own operator new and delete, which count what is allocated and remember the
// last blocks freed: so that a test can see a record being freed, or a repaint allocating nothing.
#pragma once

#include <cstdint>

namespace brim::test {

// Blocks handed out by operator new, on any thread, since the program started.
std::uint64_t allocations();

// Whether the block at p was among the last 256 freed since forget_freed.
bool was_freed(const void* p);
// Forgets the blocks freed so far: called once a record is made, so that an earlier block at the
// same address does not count as the record being freed.
void forget_freed();

}  // namespace brim::test
