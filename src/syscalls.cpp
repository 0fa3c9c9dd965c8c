// The one table of replaceable system calls.
#include "syscalls.hpp"

namespace brim {

Syscalls& syscalls() {
    static Syscalls table;
    return table;
}

}  // namespace brim
