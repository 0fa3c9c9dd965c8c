# The stand-in wlanapi.dll for the Wi-Fi tests. It is built into a folder of its own, never beside
# the programs: a test puts it into the prefix's system directory while it runs and names it native
# only for the dock it starts, so no other program of the build loads it.
add_library(wlanapi_standin MODULE ${CMAKE_SOURCE_DIR}/tests/standin/wlanapi/wlanapi.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/standin/wlanapi/wlanapi.def)
set_target_properties(wlanapi_standin PROPERTIES OUTPUT_NAME wlanapi PREFIX ""
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
# Its scenario is read with the Wine tests' file reader, over the program's owned handles.
target_include_directories(wlanapi_standin PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(wine_tests wlanapi_standin)

# The passphrase check: a program of its own, since it replaces the global operator delete; it
# runs from a fresh folder against the stand-in, as the dock does.
add_executable(wifi_wipe_check ${CMAKE_SOURCE_DIR}/tests/wipecheck/wipecheck.cpp)
target_link_libraries(wifi_wipe_check PRIVATE brim_dock)
if(MINGW)
  target_link_options(wifi_wipe_check PRIVATE -municode)
endif()
set_target_properties(wifi_wipe_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
add_dependencies(wine_tests wifi_wipe_check)

# The Wi-Fi demo's starter (tools/run --wifi): the dock with the stand-in and a scenario of
# its own, its panel and its Wi-Fi menu opened.
add_executable(wifi_demo ${CMAKE_SOURCE_DIR}/tests/standin/wlanapi/demo.cpp)
target_include_directories(wifi_demo PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wifi_demo PRIVATE user32 kernel32)
if(MINGW)
  target_link_options(wifi_demo PRIVATE -municode)
endif()
set_target_properties(wifi_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
