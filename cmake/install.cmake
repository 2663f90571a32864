# `cmake --install` gives the harness as a package other projects build against:
#   include/                 the public headers of base, text, platform and harness
#   lib/                     the static libraries
#   lib/cmake/harness/       harnessConfig.cmake: find_package(harness CONFIG) gives the targets
#                            harness::harness, harness::platform, harness::base (and harness::text)
#                            and harness_discover_cases()
# The project's build flags (warnings, sanitizers) stay in this build; they are not exported.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(harness_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/harness)
# The libraries, lowest first; text joins when it is a library of its own.
set(harness_package_targets base)
foreach(lib IN ITEMS text platform harness)
  if(TARGET ${lib})
    list(APPEND harness_package_targets ${lib})
  endif()
endforeach()

# Each packaged library's public headers are its include/ directory: in the build tree there, once
# installed under include/. Setting that here keeps every library's own CMakeLists.txt free to
# write a plain `target_include_directories(<lib> PUBLIC include)`.
foreach(lib IN LISTS harness_package_targets)
  get_target_property(lib_dir ${lib} SOURCE_DIR)
  set_target_properties(${lib} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "$<BUILD_INTERFACE:${lib_dir}/include>;$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  install(DIRECTORY ${lib_dir}/include/ TYPE INCLUDE)
endforeach()
install(TARGETS ${harness_package_targets} EXPORT harness_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT harness_targets NAMESPACE harness:: FILE harnessTargets.cmake
        DESTINATION ${harness_package_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/harnessConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/harnessConfig.cmake
                              INSTALL_DESTINATION ${harness_package_dir})
install(FILES ${PROJECT_BINARY_DIR}/harnessConfig.cmake
              ${PROJECT_SOURCE_DIR}/cmake/harness_discover_cases.cmake
              ${PROJECT_SOURCE_DIR}/cmake/harness_discover_cases_run.cmake
        DESTINATION ${harness_package_dir})
