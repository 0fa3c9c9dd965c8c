# The stand-in screen reader: reads the dock's accessible tree from a process of its own.
add_executable(screen_reader ${CMAKE_SOURCE_DIR}/tests/reader/reader.cpp)
target_link_options(screen_reader PRIVATE -municode)
target_link_libraries(screen_reader PRIVATE oleacc ole32 oleaut32 uuid)
add_dependencies(wine_tests screen_reader)
