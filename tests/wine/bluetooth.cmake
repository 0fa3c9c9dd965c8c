# The stand-in bthprops.cpl for the Bluetooth tests, and a stand-in DevicePairingWizard.exe that
# only writes down how it was started. Both are built into a folder of their own, never beside the
# programs: a test puts the library, and the wizard, into the system folder only while it runs and
# names the library native only for the dock it starts.
add_library(bthprops_standin MODULE ${CMAKE_SOURCE_DIR}/tests/standin/bluetooth/bthprops.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/standin/bluetooth/bthprops.def)
set_target_properties(bthprops_standin PROPERTIES OUTPUT_NAME bthprops PREFIX "" SUFFIX ".cpl"
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
add_executable(wizard_standin WIN32 ${CMAKE_SOURCE_DIR}/tests/standin/bluetooth/wizard.cpp)
target_link_options(wizard_standin PRIVATE -municode)
set_target_properties(wizard_standin PROPERTIES OUTPUT_NAME DevicePairingWizard
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
# Both read and write through tests/standin/scenario.hpp, which reads files with the tests' one
# reader (tests/common/read_file.hpp) over the program's owned handles.
target_include_directories(bthprops_standin PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_include_directories(wizard_standin PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(wine_tests bthprops_standin wizard_standin)
