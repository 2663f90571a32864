# Checks the harness package as another project gets it: installed from a build tree into a
# scratch prefix, then used by nothing but that prefix.
# - the install puts nothing outside include/harness/, lib/libharness*.a and lib/cmake/harness/;
# - find_package accepts a request for the package's minor version (0.1 for 0.1.z) and refuses
#   one for another minor or major version;
# - the example project, which sets no C++ standard of its own, configures, builds and passes,
#   run by itself and through its CTest entries (the whole run and one per case);
# - its failing case is reported at a place relative to the project's root, or to the
#   HARNESS_SOURCE_ROOT it sets.
#
#   cmake -D BUILD_DIR=<build tree> -D EXAMPLE_DIR=<examples/> -D SCRATCH=<dir>
#         -D GENERATOR=<generator> -D CXX_COMPILER=<compiler> -D CTEST=<ctest>
#         -D INCLUDEDIR=<include> -D LIBDIR=<lib> -D VERSION=<the project's> -P <this>

cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS BUILD_DIR EXAMPLE_DIR SCRATCH GENERATOR CXX_COMPILER CTEST INCLUDEDIR
                    LIBDIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "harness_package_test.cmake needs -D ${var}=...")
  endif()
endforeach()
set(prefix ${SCRATCH}/prefix)

# Runs a command; on a status other than `expected`, fails with what it printed.
function(run_expecting expected out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
  if(NOT result STREQUAL "${expected}")
    message(FATAL_ERROR "`${ARGN}` ended with ${result}, expected ${expected}:\n${out}${err}")
  endif()
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
run_expecting(0 ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# 1. The install tree: only the package's own names, and the ones a consumer needs.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
string(REPLACE ";" "\n  " tree "${installed}")
message(STATUS "installed:\n  ${tree}")
foreach(file IN LISTS installed)
  if(NOT file MATCHES "^(${INCLUDEDIR}/harness/.+|${LIBDIR}/libharness[^/]*\\.a|${LIBDIR}/cmake/harness/[^/]+)$")
    message(FATAL_ERROR "installed outside the package's own names: ${file}")
  endif()
endforeach()
foreach(file IN ITEMS ${INCLUDEDIR}/harness/case.h ${INCLUDEDIR}/harness/base/result.h
                      ${INCLUDEDIR}/harness/platform/platform.h ${LIBDIR}/libharness.a
                      ${LIBDIR}/libharness_platform.a ${LIBDIR}/cmake/harness/harnessConfig.cmake
                      ${LIBDIR}/cmake/harness/harnessConfigVersion.cmake)
  if(NOT file IN_LIST installed)
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

set(configure ${CMAKE_COMMAND} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
              -DCMAKE_PREFIX_PATH=${prefix})

# 2. Which versions a consumer may ask for: this minor version, not another minor or major one.
string(REGEX MATCH "^([0-9]+)[.]([0-9]+)" ignored "${VERSION}")
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
math(EXPR next_minor "${minor} + 1")
math(EXPR next_major "${major} + 1")
set(accepted ${major}.${minor} ${VERSION})
set(refused ${major}.${next_minor} ${next_major}.0)
if(minor GREATER 0)
  math(EXPR previous_minor "${minor} - 1")
  list(APPEND refused ${major}.${previous_minor})
endif()
file(WRITE ${SCRATCH}/probe/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(harness_version_probe LANGUAGES CXX)
foreach(requested IN ITEMS ${accepted} ${refused})
" [=[
  find_package(harness ${requested} CONFIG QUIET)
  message(STATUS "request ${requested}: found=${harness_FOUND} version=${harness_VERSION} in ${harness_DIR}")
  unset(harness_FOUND)
  unset(harness_VERSION)
endforeach()
]=])
run_expecting(0 probed ${configure} -S ${SCRATCH}/probe -B ${SCRATCH}/probe-build)
foreach(requested IN LISTS accepted)
  set(expected "request ${requested}: found=1 version=${VERSION} in ${prefix}/${LIBDIR}/cmake/harness\n")
  string(FIND "${probed}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "find_package(harness ${requested}) did not find ${VERSION}:\n${probed}")
  endif()
endforeach()
foreach(requested IN LISTS refused)
  string(FIND "${probed}" "request ${requested}: found=0 version= in" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "find_package(harness ${requested}) was not refused:\n${probed}")
  endif()
endforeach()
message(STATUS "find_package(harness <version>) accepts ${accepted}, refuses ${refused}")

# 3. and 4. The example against the package; its failing case names its source from the root.
file(READ ${EXAMPLE_DIR}/CMakeLists.txt example_project)
if(example_project MATCHES "CMAKE_CXX_STANDARD")
  message(FATAL_ERROR "the example sets a C++ standard itself: the package is to bring it")
endif()
file(STRINGS ${EXAMPLE_DIR}/example_cases.cpp source)
set(fail_line 0)
set(line_number 0)
foreach(line IN LISTS source)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES "harness::fail\\(")
    set(fail_line ${line_number})
    break()
  endif()
endforeach()
if(fail_line EQUAL 0)
  message(FATAL_ERROR "example_cases.cpp calls harness::fail nowhere")
endif()

# Builds and runs the example in <build>, configured with the extra arguments, by itself and
# through its CTest entries; its failure must name the source as <shown>example_cases.cpp.
function(check_example build shown)
  run_expecting(0 ignored ${configure} ${ARGN} -S ${EXAMPLE_DIR} -B ${build})
  run_expecting(0 ignored ${CMAKE_COMMAND} --build ${build})
  run_expecting(0 ignored ${build}/example_cases)
  run_expecting(0 listed ${CTEST} --test-dir ${build} -N)
  # The whole run and at least one entry per case: none at all would pass unnoticed.
  string(REGEX MATCH "Total Tests: ([0-9]+)" ignored "${listed}")
  set(entries "${CMAKE_MATCH_1}")
  if(NOT entries GREATER 1)
    message(FATAL_ERROR "the example registers too few CTest entries:\n${listed}")
  endif()
  run_expecting(0 ignored ${CTEST} --test-dir ${build} --output-on-failure)
  run_expecting(101 failed ${build}/example_cases --ignored)
  set(expected "panicked at ${shown}example_cases.cpp:${fail_line}:")
  string(FIND "${failed}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected the failure at \"${expected}\":\n${failed}")
  endif()
  string(JOIN " " settings ${ARGN})
  message(STATUS "configured with [${settings}]: ${entries} CTest entries run; ${expected}")
endfunction()

check_example(${SCRATCH}/example "")
get_filename_component(example_parent ${EXAMPLE_DIR} DIRECTORY)
get_filename_component(example_name ${EXAMPLE_DIR} NAME)
check_example(${SCRATCH}/example-from-parent "${example_name}/"
              -DHARNESS_SOURCE_ROOT=${example_parent})

file(REMOVE_RECURSE ${SCRATCH})
