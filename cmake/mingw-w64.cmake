# Cross build for Windows x86-64 with mingw-w64, tests run under wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The -posix compilers give std::thread; libgcc, libstdc++ and winpthread are linked statically so
# the programs need no DLL besides the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Programs built here run under wine: CTest, test discovery and custom commands go through
# wine_run.sh, which creates the prefix in the build tree on first use (so no home directory or
# display is needed) and keeps wine's own processes off the programs' output. Debian keeps wine64
# and its server outside PATH when only the wine64 package is installed.
find_program(GOLDEN_LIVE_WINE NAMES wine64 wine NAMES_PER_DIR PATHS /usr/lib/wine)
if(GOLDEN_LIVE_WINE)
  get_filename_component(wine_dir ${GOLDEN_LIVE_WINE} DIRECTORY)
  find_program(GOLDEN_LIVE_WINESERVER NAMES wineserver64 wineserver NAMES_PER_DIR
               HINTS ${wine_dir} PATHS /usr/lib/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
      WINE=${GOLDEN_LIVE_WINE} WINESERVER=${GOLDEN_LIVE_WINESERVER}
      sh ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
endif()
