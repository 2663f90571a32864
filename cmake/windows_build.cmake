# Windows specifics of the build, included from the top-level CMakeLists.txt when building for
# Windows.

# Source names in failure reports are relative to the project root and written the Windows way
# ("tests\golden_live.cpp"). GCC applies the last matching -fmacro-prefix-map, so every source
# directory gets a map of its own, parents before children.
set(source_dirs)
foreach(top IN ITEMS base bench golden harness platform standin tests text)
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top})
    list(APPEND source_dirs ${top})
    file(GLOB_RECURSE below LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${top}/*)
    foreach(entry IN LISTS below)
      if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${entry})
        list(APPEND source_dirs ${entry})
      endif()
    endforeach()
  endif()
endforeach()
list(SORT source_dirs)
foreach(dir IN LISTS source_dirs)
  string(REPLACE "/" "\\" windows_dir "${dir}")
  add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/${dir}/=${windows_dir}\\")
endforeach()

# Every program carries a manifest that makes UTF-8 its ANSI code page and lifts the MAX_PATH
# limit where the system allows it: narrow arguments, environment values and file names then
# hold UTF-8, as everywhere else in this project. The resource is compiled once, by a build step,
# and linked into every program of the project once all of them are defined (at the end of the
# top-level directory).
find_program(GOLDEN_LIVE_WINDRES NAMES ${CMAKE_RC_COMPILER} windres)
if(GOLDEN_LIVE_WINDRES)
  set(manifest ${CMAKE_SOURCE_DIR}/cmake/windows_utf8.manifest)
  set(manifest_rc ${CMAKE_BINARY_DIR}/windows_utf8_manifest.rc)
  set(manifest_object ${CMAKE_BINARY_DIR}/windows_utf8_manifest.res.o)
  file(CONFIGURE OUTPUT ${manifest_rc} CONTENT "1 24 \"@manifest@\"\n" @ONLY)
  add_custom_command(OUTPUT ${manifest_object}
                     COMMAND ${GOLDEN_LIVE_WINDRES} -O coff -i ${manifest_rc} -o ${manifest_object}
                     DEPENDS ${manifest_rc} ${manifest}
                     COMMENT "Compiling the Windows manifest" VERBATIM)
  add_custom_target(windows_manifest DEPENDS ${manifest_object})

  function(golden_live_add_manifest dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        add_dependencies(${target} windows_manifest)
        target_link_options(${target} PRIVATE ${manifest_object})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${manifest_object})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
      golden_live_add_manifest(${subdir})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL golden_live_add_manifest
                 ${CMAKE_SOURCE_DIR})
else()
  message(WARNING "windres not found: programs get no UTF-8 manifest")
endif()

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# ---- cross build: dependencies built or copied for the target ----------------------------------

# nlohmann/json is header-only. The host's headers serve, but the host include directory itself
# must not reach the target compiler, so they are copied into the build tree.
find_path(GOLDEN_LIVE_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
          PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH
          DOC "Directory holding nlohmann/json.hpp, copied for the cross build")
if(NOT GOLDEN_LIVE_NLOHMANN_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found; set GOLDEN_LIVE_NLOHMANN_JSON_INCLUDE_DIR")
endif()
set(json_copy ${CMAKE_BINARY_DIR}/_deps/nlohmann_json/include)
file(COPY ${GOLDEN_LIVE_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${json_copy})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${json_copy})
set(nlohmann_json_FOUND TRUE)

if(GOLDEN_LIVE_TESTS)
  # No prebuilt googletest exists for the target: build it from its sources.
  set(GOLDEN_LIVE_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "googletest sources, built for the target when cross compiling")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GOLDEN_LIVE_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  set(GTest_FOUND TRUE)

  # Tests are listed when CTest runs, under wine, not while building: the build needs no wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  # The first program of a run also creates the wine prefix and starts wine's own services (see
  # wine_run.sh), which on a busy machine takes minutes, not the five seconds test discovery
  # allows by default.
  include(GoogleTest)
  function(gtest_discover_tests target)
    _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 600 ${ARGN})
  endfunction()
endif()
