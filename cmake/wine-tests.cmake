# Cross build for Windows (cmake/mingw-w64.cmake): GoogleTest from Debian's source
# package and the Wine set-up the tests run in. Included by the top-level CMakeLists.

# GoogleTest, built with the cross compiler (Debian's googletest package).
set(TAVLO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS "${TAVLO_GTEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources at ${TAVLO_GTEST_SOURCE} (Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TAVLO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Every test program runs through scripts/wine-run with a Wine prefix of this build's
# own, so that nothing outside the build folder is touched.
set(TAVLO_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(TAVLO_WINE_RUN "${CMAKE_SOURCE_DIR}/scripts/wine-run")
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPREFIX=${TAVLO_WINEPREFIX}" "${TAVLO_WINE_RUN}")

# The prefix is made (or checked) once before the tests, since Wine's first start takes
# a while and two first starts at once would trip over each other; one wineserver then
# serves every test and is stopped after them.
add_test(NAME wine_prefix_start COMMAND env "WINEPREFIX=${TAVLO_WINEPREFIX}" "${TAVLO_WINE_RUN}" --start)
add_test(NAME wine_prefix_stop COMMAND env "WINEPREFIX=${TAVLO_WINEPREFIX}" "${TAVLO_WINE_RUN}" --stop)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix LABELS wine TIMEOUT 300)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix LABELS wine TIMEOUT 60)
