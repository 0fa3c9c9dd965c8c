// Entry of brimlight_cpu_temp.exe, the CPU temperature service.
// Until the service host is in place the program ends at once with exit code 0.
#include <windows.h>

int wmain() { return 0; }
