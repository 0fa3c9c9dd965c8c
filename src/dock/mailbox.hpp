// The dock window's two mailboxes, worker results (MSG_WORKER_RESULT) and drive reports
// (MSG_DRIVE_REPORT), and the modal scope (`ModalLoop`) that holds worker results back while one of
// the dock's menus, the prompt or a box runs its own loop. A worker hands its record over with one
// call; the window procedure takes records only from here, never from a message's lParam.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "core/button.hpp"
#include "core/mailbox.hpp"
#include "core/snapshot.hpp"
#include "core/worker.hpp"

namespace brim {

// The process's mailboxes. They live for the whole process, so that a detached worker that
// finishes during the exit still finds its mailbox.
Mailbox<WorkerResult>& worker_results();
Mailbox<DriveReport>& drive_reports();

// Puts the result in its mailbox and posts MSG_WORKER_RESULT to the window. False when the post
// failed (the window is gone); the record is then taken back out and freed.
bool post_worker_result(HWND window, std::unique_ptr<WorkerResult> result);

// The end of a job of the dock button `source` (a success with the network or device name, or a
// failure with the message for the user), posted as post_worker_result posts.
bool post_job_end(HWND window, DockButton source, bool succeeded, std::string text);

// The dock's own modal loops on the user-interface thread: its menus, the password prompt, a
// result's message box. While one runs, worker results wait in their mailbox instead of opening a
// menu inside that loop; when the last one ends, MSG_WORKER_RESULT is posted again for any record
// left waiting. Scopes nest.
class ModalLoop {
public:
    explicit ModalLoop(HWND window);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

private:
    HWND window_;
};

// Whether one of the dock's modal loops runs on this thread now.
bool modal_loop_runs();

// Puts the report in its mailbox in place of any report not yet taken and posts MSG_DRIVE_REPORT.
// False when the post failed; the mailbox is then emptied again.
bool post_drive_report(HWND window, std::unique_ptr<DriveReport> report);

}  // namespace brim
