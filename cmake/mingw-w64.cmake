# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64.cmake \
#         -DTAVLO_COMPONENTS="box_store;src/platform"
# Programs are linked statically (C++ runtime, winpthreads, zlib), so they run under
# Wine, or on a Windows machine, without DLLs beside them. Tests run through Wine
# (CMAKE_CROSSCOMPILING_EMULATOR, see cmake/windows-tests.cmake); scripts/test-windows
# does all of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAVLO_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix thread model: std::thread and std::mutex need it in GCC 12.
find_program(CMAKE_C_COMPILER NAMES ${TAVLO_MINGW_TRIPLE}-gcc-posix ${TAVLO_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TAVLO_MINGW_TRIPLE}-g++-posix ${TAVLO_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TAVLO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static zlib rather than its import library.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and gtest discovery run the programs through Wine.
find_program(TAVLO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TAVLO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
endif()
