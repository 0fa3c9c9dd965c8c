# The service's own pipe, serve loop and device, linked into the Wine tests so that they can be
# driven in the test process as well as through the installed service.
target_link_libraries(wine_tests PRIVATE brim_service_win)

# The service program imports KnownDLLs only, which Windows maps from its own directory whatever
# lies beside the program: a library of another name would be looked for in the program's folder
# first, before the program's first line could say otherwise.
set(brim_known_dlls advapi32 clbcatq combase comdlg32 coml2 gdi32 gdiplus imagehlp imm32 kernel32
                    msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore
                    shell32 shlwapi user32 wldap32 ws2_32)
list(JOIN brim_known_dlls "|" brim_known_dll_pattern)
add_test(NAME service-imports
         COMMAND sh -c "imports=$(\"$0\" -p \"$1\" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr A-Z a-z)
                        [ -n \"$imports\" ] || { echo 'no imports read'; exit 1; }
                        others=$(printf '%s\\n' $imports | grep -Evx '(${brim_known_dll_pattern})\\.dll')
                        [ -z \"$others\" ] || { echo \"not KnownDLLs: $others\"; exit 1; }"
                 ${CMAKE_OBJDUMP} $<TARGET_FILE:brimlight_cpu_temp>)
set_tests_properties(service-imports PROPERTIES LABELS unit-win)
