// An access violation in this program that this program catches, for the runner's fault check:
// the test itself passes, so only the runner, which reads Wine's exception trace, can fail the
// run. It raises the fault only when BRIM_RAISE_CAUGHT_FAULT is set, as the wine-caught-fault
// test sets it, expecting the runner to name the fault.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

namespace brim::test {
namespace {

std::atomic<int> caught{0};

// Steps over the faulting load below (three bytes: mov (%rax), %rax).
LONG CALLBACK step_over(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    e->ContextRecord->Rip += 3;
    ++caught;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(CaughtFault, AnAccessViolationCaughtInThisProgramStillFailsTheRun) {
    if (GetEnvironmentVariableW(L"BRIM_RAISE_CAUGHT_FAULT", nullptr, 0) == 0) {
        GTEST_SKIP() << "raised only for the wine-caught-fault test";
    }
    void* handler = AddVectoredExceptionHandler(1, step_over);
    ASSERT_NE(handler, nullptr);
    asm volatile("xorl %%eax, %%eax\n\tmovq (%%rax), %%rax" ::: "rax", "memory");
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(caught.load(), 1);
}

}  // namespace
}  // namespace brim::test
