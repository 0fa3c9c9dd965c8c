# The planted library for the test that a file named like a system library beside the dock is
# never loaded: built into the stand-ins' folder, copied beside brimlight.exe under each name.
add_library(planted_library MODULE ${CMAKE_SOURCE_DIR}/tests/standin/planted/planted.cpp)
set_target_properties(planted_library PROPERTIES OUTPUT_NAME planted PREFIX ""
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
# It writes its line through tests/standin/scenario.hpp, over the program's owned handles.
target_include_directories(planted_library PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(wine_tests planted_library)

# The dock imports only libraries Windows always takes from the system directory.
add_test(NAME dock_imports
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:brimlight>
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/wine/imports_check.cmake)
set_tests_properties(dock_imports PROPERTIES LABELS wine TIMEOUT 60)
