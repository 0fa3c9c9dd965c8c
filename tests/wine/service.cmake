# The service's own pipe, serve loop and device, linked into the Wine tests so that they can be
# driven in the test process as well as through the installed service.
target_link_libraries(wine_tests PRIVATE brim_service_win)
