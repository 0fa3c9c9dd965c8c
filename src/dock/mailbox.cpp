// The dock window's mailboxes and the calls with which workers hand their records over.
#include "dock/mailbox.hpp"

#include <utility>

#include "core/messages.hpp"

namespace brim {

Mailbox<WorkerResult>& worker_results() {
    // Never destroyed: a detached worker may still put its record in while the process ends.
    static auto* const box = new Mailbox<WorkerResult>;
    return *box;
}

Mailbox<DriveReport>& drive_reports() {
    static auto* const box = new Mailbox<DriveReport>;
    return *box;
}

bool post_worker_result(HWND window, std::unique_ptr<WorkerResult> result) {
    const WorkerResult* const record = result.get();
    worker_results().put(std::move(result));
    if (PostMessageW(window, MSG_WORKER_RESULT, 0, 0)) return true;
    // No message will come for it: the worker frees its own record.
    worker_results().withdraw(record);
    return false;
}

bool post_job_end(HWND window, DockButton source, bool succeeded, std::string text) {
    return post_worker_result(
        window, std::make_unique<WorkerResult>(job_result(succeeded, std::move(text), source)));
}

bool post_drive_report(HWND window, std::unique_ptr<DriveReport> report) {
    drive_reports().replace(std::move(report));
    if (PostMessageW(window, MSG_DRIVE_REPORT, 0, 0)) return true;
    drive_reports().clear();
    return false;
}

}  // namespace brim
