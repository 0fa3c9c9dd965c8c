# The painting tests under Wine read their reference pictures from the source tree, and the test
# program carries the dock's icon as resource 1, as brimlight.exe does, so paint resources load it.
target_compile_definitions(wine_tests PRIVATE BRIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
file(WRITE ${CMAKE_BINARY_DIR}/generated/paint_test_icon.rc
     "1 ICON \"${CMAKE_SOURCE_DIR}/res/brimlight.ico\"\n")
target_sources(wine_tests PRIVATE ${CMAKE_BINARY_DIR}/generated/paint_test_icon.rc)
