# The service's tests (tests/unit/service/, beside the core's in tests/unit/): its hardware logic
# and serve loop run against the emulated machine in tests/emulated.
file(GLOB service_unit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/service/*.cpp)
target_sources(unit_tests PRIVATE ${service_unit_sources} ${CMAKE_SOURCE_DIR}/tests/emulated/device.cpp)
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(unit_tests PRIVATE brim_service)
