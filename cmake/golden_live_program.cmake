# golden_live_program(<target> [LINK_ONLY]): a program that runs cases against kelda, set up as
# golden_live is. The golden files are found from the project root, and the stand-in, built
# first, is the program under test when KELDA_BINARY names none. LINK_ONLY leaves both out and
# only links the program alike.
#
# The C++ runtime is linked in: loading and relocating the shared one was most of golden_live's
# start-up, paid by every run and by every CTest entry. Sanitizer builds keep the shared one,
# which their runtimes expect.
function(golden_live_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LINK_ONLY" "" "")
  if(NOT arg_LINK_ONLY)
    target_compile_definitions(${target} PRIVATE
      GOLDEN_LIVE_PROJECT_ROOT="${PROJECT_SOURCE_DIR}"
      GOLDEN_LIVE_KELDA_FALLBACK="$<TARGET_FILE:kelda>")
    add_dependencies(${target} kelda)
  endif()
  if(NOT WIN32 AND NOT GOLDEN_LIVE_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
