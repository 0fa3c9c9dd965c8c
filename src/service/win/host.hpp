// The service control manager's side of the service: dispatcher, control handler and status,
// and the wait for the pipe's name.
#pragma once

#include <windows.h>

#include <vector>

#include "service/win/pipe.hpp"

namespace brim {

// Runs the service until it stops; returns at once when the program was not started by the
// service control manager.
void run_service_dispatcher();

// The pipe's instances, made as soon as its name is free. While another program owns the name,
// one warning goes to the event log, and the service tries again after a pause that grows from
// a second to a minute. Empty when stop_event was set first, or when the pipe could not be made
// for another reason (its error then in *error).
std::vector<ServicePipe> wait_for_service_pipes(HANDLE stop_event, DWORD* error);

}  // namespace brim
