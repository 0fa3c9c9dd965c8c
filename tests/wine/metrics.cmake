# The stand-in CPU temperature service that the pipe client tests register under the real
# service's name.
add_executable(fake_cpu_temp_service ${CMAKE_SOURCE_DIR}/tests/fakeservice/fakeservice.cpp)
target_link_libraries(fake_cpu_temp_service PRIVATE brim_core advapi32 kernel32)
add_dependencies(wine_tests fake_cpu_temp_service)
