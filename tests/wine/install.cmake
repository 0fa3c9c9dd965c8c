# The installer test: tests/wine/install/run packs this build's programs into three installers
# (this version, a rebuild of it, the next version) and a zip, checks the zip, and runs
# install_tests.exe in a Wine prefix of its own under the build tree, so that the shared prefix of
# the other Wine tests never sees the installed service.
# It uses the Wine tests' helpers for files, waiting and the service manager.
add_executable(install_tests ${CMAKE_CURRENT_SOURCE_DIR}/wine/install/install.cpp
                             ${CMAKE_CURRENT_SOURCE_DIR}/wine/support/files.cpp
                             ${CMAKE_CURRENT_SOURCE_DIR}/wine/support/service.cpp)
target_include_directories(install_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/wine)
target_link_libraries(install_tests PRIVATE brim_core ${gtest_libs} msi ole32 shell32 uuid version
                                            advapi32)
add_dependencies(install_tests brimlight brimlight_cpu_temp)

math(EXPR brim_next_patch "${PROJECT_VERSION_PATCH} + 1")
add_test(NAME install
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/install/run
                 ${CMAKE_SOURCE_DIR} $<TARGET_FILE_DIR:install_tests> ${CMAKE_BINARY_DIR}/install-test
                 ${PROJECT_VERSION}
                 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${brim_next_patch})
set_tests_properties(install PROPERTIES LABELS wine TIMEOUT 600)
