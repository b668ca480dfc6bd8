# Run by ctest when it starts (see quillon_add_test_suites in QuillonTestSuites.cmake): lists the
# suites of one GoogleTest executable and adds a test for each. Expects QUILLON_SUITES_TARGET,
# QUILLON_SUITES_EXECUTABLE, QUILLON_SUITES_WORKING_DIRECTORY, QUILLON_SUITES_LABELS and
# QUILLON_SUITES_CTEST_FILE.
set(target "${QUILLON_SUITES_TARGET}")
set(script "")
if(NOT EXISTS "${QUILLON_SUITES_EXECUTABLE}")
  # Not built: a test that fails and says so.
  string(APPEND script "add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n")
else()
  execute_process(COMMAND "${QUILLON_SUITES_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${QUILLON_SUITES_WORKING_DIRECTORY}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${QUILLON_SUITES_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
  endif()
  # Suite lines are not indented and end with "." (typed suites add "  # TypeParam = ...");
  # test lines are indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
      continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    set(name "${target}.${suite}")
    string(APPEND script
           "add_test([==[${name}]==] [==[${QUILLON_SUITES_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${QUILLON_SUITES_WORKING_DIRECTORY}]==]")
    if(QUILLON_SUITES_LABELS)
      string(APPEND script " LABELS [==[${QUILLON_SUITES_LABELS}]==]")
    endif()
    string(APPEND script ")\n")
  endforeach()
endif()
file(WRITE "${QUILLON_SUITES_CTEST_FILE}" "${script}")
include("${QUILLON_SUITES_CTEST_FILE}")
