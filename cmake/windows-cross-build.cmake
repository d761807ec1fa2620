# Native build with TAVLO_WINDOWS_TESTS=ON (scripts/test turns it on where MinGW-w64 and
# Wine are installed): the box store, box-inspect and the DPAPI sealing are also built
# for Windows, in <build>/windows with cmake/mingw-w64.cmake, as part of this build; the
# CTest test windows_cross_tests (label wine) runs their tests there under Wine.
find_program(TAVLO_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
find_program(TAVLO_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(NOT TAVLO_MINGW_CXX OR NOT TAVLO_WINE64 OR NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(WARNING "TAVLO_WINDOWS_TESTS needs g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev, "
                  "wine64 and googletest (scripts/setup-deps installs them); no Windows build.")
  return()
endif()

include(ExternalProject)
include(ProcessorCount)
ProcessorCount(TAVLO_JOBS)
if(TAVLO_JOBS EQUAL 0)
  set(TAVLO_JOBS 2)
endif()
set(TAVLO_WINDOWS_BUILD "${CMAKE_BINARY_DIR}/windows")
ExternalProject_Add(windows_cross
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${TAVLO_WINDOWS_BUILD}"
  CMAKE_GENERATOR Ninja
  LIST_SEPARATOR |
  CMAKE_ARGS
    --toolchain "${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake"
    "-DTAVLO_COMPONENTS=box_store|src/platform"
    -DTAVLO_BENCH=OFF
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build "${TAVLO_WINDOWS_BUILD}" -j ${TAVLO_JOBS}
  INSTALL_COMMAND ""
  # The sources are this project's own: let the cross build's Ninja decide what changed.
  BUILD_ALWAYS ON
)

add_test(NAME windows_cross_tests
         COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${TAVLO_WINDOWS_BUILD}" --output-on-failure
                 --timeout 300)
set_tests_properties(windows_cross_tests PROPERTIES LABELS wine TIMEOUT 900)
