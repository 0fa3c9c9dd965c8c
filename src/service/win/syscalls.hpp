// The system calls of the service whose arguments decide its safety, or whose answers Wine cannot
// be made to give: the driver's device and the module files opened and read, their owner and
// access list, the driver's load, the pipe's creation and the service manager's settings, called
// through one table so that the Wine tests can put versions of their own in its place (a driver
// that answers, a folder whose access list is the administrators' alone) and see what the service
// asks of Windows. The table holds the real functions unless a test replaced one; the program
// never does.
#pragma once

#include <windows.h>

#include <aclapi.h>

namespace brim {

struct ServiceSyscalls {
    decltype(&::CreateFileW) create_file = ::CreateFileW;
    decltype(&::ReadFile) read_file = ::ReadFile;
    decltype(&::GetSecurityInfo) get_security_info = ::GetSecurityInfo;
    decltype(&::DeviceIoControl) device_io_control = ::DeviceIoControl;
    decltype(&::CreateNamedPipeW) create_named_pipe = ::CreateNamedPipeW;
    decltype(&::ChangeServiceConfig2W) change_service_config = ::ChangeServiceConfig2W;
    decltype(&::ReportEventW) report_event = ::ReportEventW;
};

// The table the service calls through.
ServiceSyscalls& service_syscalls();

}  // namespace brim
