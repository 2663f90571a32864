# build_flags: the compile and link options of the project's own targets. Each of our targets
# links it (PRIVATE, or $<BUILD_INTERFACE:...> for installed libraries); third-party code built
# here, such as GoogleTest in the cross build, keeps its own options.

set(GOLDEN_LIVE_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")

add_library(build_flags INTERFACE)
target_compile_options(build_flags INTERFACE -Wall -Wextra)
# g++ 12 reports overlaps that cannot happen inside std::string concatenation when optimising
# (GCC bug 105329); later releases do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(build_flags INTERFACE -Wno-restrict)
endif()
if(GOLDEN_LIVE_SANITIZE)
  target_compile_options(build_flags INTERFACE
    -fsanitize=${GOLDEN_LIVE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(build_flags INTERFACE -fsanitize=${GOLDEN_LIVE_SANITIZE})
endif()
# Source locations in failure reports are relative to the project root, as the build names them.
# Windows builds write them the Windows way instead (cmake/windows_build.cmake).
if(NOT WIN32)
  target_compile_options(build_flags INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
  # ccache with CCACHE_BASEDIR hands the compiler source paths relative to the build directory
  # (../tests/golden_live.cpp): those are mapped too.
  file(RELATIVE_PATH source_from_build ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
  if(source_from_build)
    target_compile_options(build_flags INTERFACE -fmacro-prefix-map=${source_from_build}/=)
  endif()
endif()
