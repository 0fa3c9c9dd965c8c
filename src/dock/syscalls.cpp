// The one table of replaceable system calls.
#include "dock/syscalls.hpp"

namespace brim {

Syscalls& syscalls() {
    static Syscalls table;
    return table;
}

}  // namespace brim
