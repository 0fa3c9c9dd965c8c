// The service's one table of replaceable system calls.
#include "service/win/syscalls.hpp"

namespace brim {

ServiceSyscalls& service_syscalls() {
    static ServiceSyscalls table;
    return table;
}

}  // namespace brim
