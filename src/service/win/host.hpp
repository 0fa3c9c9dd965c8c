// The service control manager's side of the service: dispatcher, control handler and status.
#pragma once

namespace brim {

// Runs the service until it stops; returns at once when the program was not started by the
// service control manager.
void run_service_dispatcher();

}  // namespace brim
