// The guard of the dock's nested message loops: the count of its own modal loops on the thread,
// and the one call that asks again for what waited when a nested loop ends.
#include "dock/nested_loop.hpp"

namespace brim {
namespace {

int& modal_loops() {
    thread_local int open = 0;
    return open;
}

// Set and called on the user-interface thread only.
WaitingWork& waiting_work() {
    static WaitingWork work = nullptr;
    return work;
}

}  // namespace

ModalLoop::ModalLoop(HWND window) : window_(window) {
    ++modal_loops();
}

ModalLoop::~ModalLoop() {
    if (--modal_loops() == 0) nested_loop_ended(window_);
}

bool modal_loop_runs() {
    return modal_loops() > 0;
}

void set_waiting_work(WaitingWork work) {
    waiting_work() = work;
}

void nested_loop_ended(HWND window) {
    if (WaitingWork work = waiting_work()) work(window);
}

}  // namespace brim
