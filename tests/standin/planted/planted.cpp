// A library that stands for a file with a system library's name lying beside the program (in a
// Downloads folder the zip was unpacked into, say). Whenever it is loaded it writes down the path
// it was loaded from, one line in the file named in BRIM_PLANTED_LOG, and refuses to load. The
// dock must never load it.
#include <windows.h>

#include "../scenario.hpp"

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    standin::append_line(standin::environment(L"BRIM_PLANTED_LOG"), standin::narrow(path));
    return FALSE;
}
