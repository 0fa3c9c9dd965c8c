# The service's hardware logic and serve loop run against the emulated machine in tests/emulated.
target_sources(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/emulated/device.cpp)
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(unit_tests PRIVATE brim_service)
