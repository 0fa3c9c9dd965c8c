// The one guard of the dock's nested message loops. A message reaches the window from inside a
// handler's work in two ways: through one of the dock's own modal loops (its menus, the password
// prompt, a message box), which run with the state given back, or while a handler holds the state
// (a sent message, a loop of the system's), when the state slot refuses it and the message table's
// row takes its fallback. Work that arrives then is not done inside the loop: worker records wait
// in their mailbox, a refused message leaves its work waiting. This guard says whether one of the
// dock's modal loops runs, and when a nested loop ends (the last modal scope closes, or a holder
// gives back a state that refused a use) it runs the one call that asks again for all that waited.
#pragma once

#include <windows.h>

namespace brim {

// The scope of one of the dock's own modal loops on the user-interface thread. Scopes nest; when
// the last one ends, the nested loop has ended (nested_loop_ended, over the scope's window).
class ModalLoop {
public:
    explicit ModalLoop(HWND window);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

private:
    HWND window_;
};

// Whether one of the dock's modal loops runs on this thread now: the mailbox's reader leaves the
// records waiting meanwhile, and a quick menu asked for brings the open one to the front.
bool modal_loop_runs();

// What waits for a nested loop's end: the window's call that asks again for everything left
// waiting (the mailboxes' records, a session's end or a resume that found the state held, a
// missed full-screen check). The dock sets it when it is installed and clears it at its end;
// without one, an ending loop asks for nothing.
using WaitingWork = void (*)(HWND window);
void set_waiting_work(WaitingWork work);

// A nested loop over the window ended on this thread: what waited is asked for again.
void nested_loop_ended(HWND window);

}  // namespace brim
