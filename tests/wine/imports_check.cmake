# Run with cmake -P (see libraries.cmake): the libraries a program imports, as objdump lists them,
# must all be ones Windows always maps from the system directory, never from beside the program:
# the KnownDLLs and the API sets. Any other system library is loaded from the system directory by
# name (dock/system_library.hpp). Takes OBJDUMP and PROGRAM.
cmake_minimum_required(VERSION 3.20)
set(always_from_system
    advapi32.dll combase.dll comdlg32.dll gdi32.dll gdiplus.dll imagehlp.dll imm32.dll
    kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ntdll.dll ole32.dll oleaut32.dll
    psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll
    wldap32.dll ws2_32.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "objdump -p ${PROGRAM} failed: ${code}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "objdump listed no imported library of ${PROGRAM}")
endif()
set(strays)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: *" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST always_from_system AND NOT lower MATCHES "^(api|ext)-ms-win-")
    list(APPEND strays ${name})
  endif()
endforeach()
if(strays)
  message(FATAL_ERROR "${PROGRAM} imports libraries that may come from beside it: ${strays}")
endif()
message(STATUS "${PROGRAM}: ${lines}")
