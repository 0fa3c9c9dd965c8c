# The stand-in vendor GPU libraries, nvml.dll and atiadlxx.dll, built under their real file names
# into a folder of their own: a test copies them to where the dock looks for them, and nothing
# finds them by accident beside the programs.
foreach(standin nvml adl)
  file(GLOB standin_sources ${CMAKE_SOURCE_DIR}/tests/standin/${standin}/*.cpp
       ${CMAKE_SOURCE_DIR}/tests/standin/${standin}/*.def)
  add_library(standin_${standin} SHARED ${standin_sources})
  target_link_libraries(standin_${standin} PRIVATE kernel32)
  # The scenario is read with the Wine tests' file reader, over the program's owned handles.
  target_include_directories(standin_${standin} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  add_dependencies(wine_tests standin_${standin})
endforeach()
set_target_properties(standin_nvml PROPERTIES OUTPUT_NAME nvml)
set_target_properties(standin_adl PROPERTIES OUTPUT_NAME atiadlxx)
set_target_properties(standin_nvml standin_adl PROPERTIES
  PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/standin
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin-lib)
