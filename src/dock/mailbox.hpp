// The dock window's two mailboxes, worker results (MSG_WORKER_RESULT) and drive reports
// (MSG_DRIVE_REPORT). A worker hands its record over with one call; the window procedure takes
// records only from here, never from a message's lParam. Whether records wait for the end of a
// menu, the prompt or a box is the nested loops' guard's to say (nested_loop.hpp).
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

// Puts the report in its mailbox in place of any report not yet taken and posts MSG_DRIVE_REPORT.
// False when the post failed; the mailbox is then emptied again.
bool post_drive_report(HWND window, std::unique_ptr<DriveReport> report);

}  // namespace brim
