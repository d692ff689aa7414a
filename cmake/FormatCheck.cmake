# The format is checked, not hoped for: the test "format" fails when a C++ file of the tree is
# off the repository's .clang-format, and the target "format" rewrites them all.
find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
if(CLANG_FORMAT)
  set(format_script ${CMAKE_SOURCE_DIR}/scripts/format.sh)
  add_custom_target(format COMMAND bash ${format_script} --fix WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)
  if(BUILD_TESTING)
    add_test(NAME format COMMAND bash ${format_script} --check WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(format PROPERTIES LABELS "format" ENVIRONMENT "CLANG_FORMAT=${CLANG_FORMAT}")
  endif()
else()
  message(WARNING "clang-format not found: the format check is not run")
endif()
