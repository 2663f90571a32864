# `cmake --install` gives the harness as a CMake package other projects build against, with
# everything under names of its own so that it can share a prefix such as /usr/local:
#   include/harness/         the harness's public headers; base/, text/ and platform/ below it
#   lib/libharness*.a        the static libraries: libharness.a, libharness_platform.a, ...
#   lib/cmake/harness/       harnessConfig.cmake and its version file: find_package(harness 0.1
#                            CONFIG) gives harness::harness, harness::platform, harness::base (and
#                            harness::text) and harness_discover_cases()
# The project's build flags (warnings, sanitizers) stay in this build; they are not exported.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(harness_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/harness)
set(harness_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/harness)
# The libraries, lowest first; text joins when it is a library of its own.
set(harness_package_targets base)
foreach(lib IN ITEMS text platform harness)
  if(TARGET ${lib})
    list(APPEND harness_package_targets ${lib})
  endif()
endforeach()

# Each packaged library's public headers are its include/ directory. The harness's own are
# include/harness/*.h and land in include/harness/; the others' (base/result.h, ...) land beside
# them, and their installed include directory is include/harness, so the headers name each other
# as they do in this tree ("base/result.h") and a consumer writes "harness/case.h". The archives
# are named after the package: libharness_<lib>.a.
foreach(lib IN LISTS harness_package_targets)
  get_target_property(lib_dir ${lib} SOURCE_DIR)
  if(lib STREQUAL "harness")
    set(installed_includes ${CMAKE_INSTALL_INCLUDEDIR})
    install(DIRECTORY ${lib_dir}/include/harness/ DESTINATION ${harness_include_dir})
  else()
    set(installed_includes ${harness_include_dir})
    install(DIRECTORY ${lib_dir}/include/ DESTINATION ${harness_include_dir})
    get_target_property(lib_type ${lib} TYPE)
    if(NOT lib_type STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(${lib} PROPERTIES OUTPUT_NAME harness_${lib})
    endif()
  endif()
  set_target_properties(${lib} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "$<BUILD_INTERFACE:${lib_dir}/include>;$<INSTALL_INTERFACE:${installed_includes}>")
endforeach()
install(TARGETS ${harness_package_targets} EXPORT harness_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT harness_targets NAMESPACE harness:: FILE harnessTargets.cmake
        DESTINATION ${harness_package_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/harnessConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/harnessConfig.cmake
                              INSTALL_DESTINATION ${harness_package_dir})
# The version is the project's. While it is 0.x a minor release may change the interface, so a
# request for 0.1 accepts 0.1.z only (SameMajorVersion would hand 0.9 to a 0.1 consumer).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/harnessConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/harnessConfig.cmake
              ${PROJECT_BINARY_DIR}/harnessConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/harness_discover_cases.cmake
              ${PROJECT_SOURCE_DIR}/cmake/harness_discover_cases_run.cmake
        DESTINATION ${harness_package_dir})
