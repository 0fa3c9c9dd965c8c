# The soak's driver (tools/soak): a Windows program that starts the dock beside the stand-in Wi-Fi
# and Bluetooth libraries and the CPU temperature service, works them for as long as it is told,
# samples both processes and judges their growth. It uses the Wine tests' helpers; it is run on
# demand, never as a test.
set(wine_support ${CMAKE_SOURCE_DIR}/tests/wine/support)
add_executable(soak_driver ${CMAKE_SOURCE_DIR}/tests/soak/soak.cpp
                           ${wine_support}/files.cpp ${wine_support}/processes.cpp
                           ${wine_support}/windows.cpp ${wine_support}/dock.cpp
                           ${wine_support}/service.cpp ${wine_support}/standin_dock.cpp)
target_include_directories(soak_driver PRIVATE ${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(soak_driver PRIVATE brim_dock psapi)
if(MINGW)
  target_link_options(soak_driver PRIVATE -municode)
endif()
set_target_properties(soak_driver PROPERTIES OUTPUT_NAME soak RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/soak)
