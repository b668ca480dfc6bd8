# Run by ctest when it starts (see quillon_add_test_suites in QuillonTestSuites.cmake): lists the
# suites of one GoogleTest executable and adds a test for each, run through the test launcher.
# Expects QUILLON_SUITES_TARGET, QUILLON_SUITES_EXECUTABLE, QUILLON_SUITES_LAUNCHER,
# QUILLON_SUITES_WORKING_DIRECTORY, QUILLON_SUITES_LABELS, QUILLON_SUITES_TIMEOUT and
# QUILLON_SUITES_CMAKE (the cmake program).
#
# Nothing the executable holds goes unreported: an executable (or launcher) that is not built, a
# listing that fails or is empty, and a listing line that is not understood each become a failing
# test, with the labels of the suites they stand for (so `ctest -L concurrency` fails when a
# concurrency executable is missing).
#
# The tests are added from memory (cmake_language(EVAL)), never through a file: two ctest runs in
# one build folder list at the same time.

# quillon_bracket(<text> <variable>): <text> as a bracket argument, whatever it holds.
function(quillon_bracket text variable)
  set(equals "=")
  while(1)
    string(FIND "${text}" "]${equals}]" at)
    if(at EQUAL -1)
      break()
    endif()
    string(APPEND equals "=")
  endwhile()
  set(${variable} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# Brackets, semicolons and backslashes give a CMake list its structure, so each text taken from the
# listing holds them as stand-ins while it is handled as (part of) a list, and gets them back by
# quillon_restore only where its test is written.
string(ASCII 1 open_bracket)
string(ASCII 2 close_bracket)
string(ASCII 3 semicolon)
string(ASCII 4 backslash)
function(quillon_restore text variable)
  string(REPLACE "${open_bracket}" "[" text "${text}")
  string(REPLACE "${close_bracket}" "]" text "${text}")
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${backslash}" "\\" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The properties every test of the executable gets.
quillon_bracket("${QUILLON_SUITES_WORKING_DIRECTORY}" working_directory)
set(common_properties " WORKING_DIRECTORY ${working_directory} TIMEOUT ${QUILLON_SUITES_TIMEOUT}")
if(QUILLON_SUITES_LABELS)
  quillon_bracket("${QUILLON_SUITES_LABELS}" labels)
  string(APPEND common_properties " LABELS ${labels}")
endif()

set(target "${QUILLON_SUITES_TARGET}")
set(script "")

# quillon_failing_test(<name> <message>): a test that fails, printing <message>.
function(quillon_failing_test name message)
  quillon_bracket("${name}" quoted_name)
  quillon_bracket("QUILLON_FAILURE=${message}" quoted_failure)
  quillon_bracket("${QUILLON_SUITES_CMAKE}" quoted_cmake)
  quillon_bracket("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QuillonFailingTest.cmake" quoted_script)
  string(APPEND script "add_test(${quoted_name} ${quoted_cmake} -D ${quoted_failure} -P ${quoted_script})\n"
                       "set_tests_properties(${quoted_name} PROPERTIES${common_properties})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${QUILLON_SUITES_EXECUTABLE}" OR NOT EXISTS "${QUILLON_SUITES_LAUNCHER}")
  quillon_failing_test("${target}_NOT_BUILT"
                       "${QUILLON_SUITES_EXECUTABLE} or the test launcher ${QUILLON_SUITES_LAUNCHER} is not built, so its tests cannot run: build the target ${target}")
else()
  execute_process(COMMAND "${QUILLON_SUITES_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${QUILLON_SUITES_WORKING_DIRECTORY}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    quillon_failing_test("${target}_NOT_LISTED"
                         "Listing the tests of ${QUILLON_SUITES_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
    set(listing "")
  elseif(listing MATCHES "^[ \t\r\n]*$")
    # Every test executable holds tests: one that lists none ended before its main could list them.
    quillon_failing_test("${target}_NOT_LISTED"
                         "Listing the tests of ${QUILLON_SUITES_EXECUTABLE} printed no test (status 0), so none can run:\n${errors}")
  endif()

  # A suite line is not indented and ends with "." (a typed suite's adds "  # TypeParam = ..."); the
  # suite is everything before that last ".", whatever characters its generated name holds. Test
  # lines are indented.
  string(REPLACE "[" "${open_bracket}" listing "${listing}")
  string(REPLACE "]" "${close_bracket}" listing "${listing}")
  string(REPLACE ";" "${semicolon}" listing "${listing}")
  string(REPLACE "\\" "${backslash}" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(in_suite OFF)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL "")
      continue()
    endif()
    set(name "${line}")
    string(FIND "${name}" "  # " comment)
    if(NOT comment EQUAL -1)
      string(SUBSTRING "${name}" 0 ${comment} name)
    endif()
    if(line MATCHES "^  [^ ]" AND in_suite)
      continue()
    elseif(name MATCHES "^[^ ].*\\.$")
      string(REGEX REPLACE "\\.$" "" suite "${name}")
      set(in_suite ON)
      # A disabled suite (DISABLED_Suite, Prefix/DISABLED_Suite) is not run, as GoogleTest does not
      # run it; disabled tests of other suites are left to GoogleTest.
      if(NOT suite MATCHES "(^|/)DISABLED_")
        list(APPEND suites "${suite}")
      endif()
    else()
      quillon_restore("${line}" line)
      quillon_failing_test("${target}.LISTING_LINE_${number}"
                           "Line ${number} of the test listing of ${QUILLON_SUITES_EXECUTABLE} is not understood, so tests may go unrun: '${line}'")
    endif()
  endforeach()

  # A GoogleTest filter has no escapes: each character that it reads as syntax ("*", "?", ":",
  # "-") becomes "?", which matches that character too. A suite that another suite's name extends
  # with "." gets the longer ones excluded (test names hold no ".").
  set(dotted "")
  foreach(suite IN LISTS suites)
    if(suite MATCHES "\\.")
      list(APPEND dotted "${suite}")
    endif()
  endforeach()
  quillon_bracket("${QUILLON_SUITES_LAUNCHER}" quoted_launcher)
  quillon_bracket("${QUILLON_SUITES_EXECUTABLE}" quoted_executable)
  foreach(suite IN LISTS suites)
    string(REGEX REPLACE "[-*?:]" "?" pattern "${suite}")
    set(filter "${pattern}.*")
    foreach(other IN LISTS dotted)
      string(FIND "${other}" "${suite}." at)
      if(at EQUAL 0)
        set(filter "${filter}-${pattern}.*.*")
        break()
      endif()
    endforeach()
    quillon_restore("${target}.${suite}" name)
    quillon_restore("--gtest_filter=${filter}" filter)
    quillon_bracket("${name}" quoted_name)
    quillon_bracket("${filter}" quoted_filter)
    # The launcher exits with 77 when the suite's tests all skipped, which ctest shows as skipped;
    # a failure among them still fails it.
    string(APPEND script "add_test(${quoted_name} ${quoted_launcher} ${quoted_executable} ${quoted_filter})\n"
                         "set_tests_properties(${quoted_name} PROPERTIES${common_properties} SKIP_RETURN_CODE 77)\n")
  endforeach()
endif()
cmake_language(EVAL CODE "${script}")
